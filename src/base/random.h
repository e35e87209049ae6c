// Random numbers for the game: one seedable generator, the game's own ranges.
//
//   Range(int a, int b)     integer in [a, b)   (b excluded; b <= a gives a)
//   Range(float a, float b) float in [a, b]     (both ends included)
//   Value()                 float in [0, 1]     (both ends included)
//   Below(uint32_t n)       integer in [0, n), exactly uniform
//
// The mapping from raw 32-bit draws to ranges is our own, so a seed gives the same
// game on every compiler and standard library. Tests replace the generator with a
// script: each call then returns the next scripted value as its result.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <deque>
#include <pcg_random.hpp>

namespace slots {

class Random {
 public:
  explicit Random(uint64_t seed = 0x5eed, uint64_t stream = 0) : engine_(seed, stream) {}

  // A generator that returns these results, in order, one per call of any kind.
  // Running past the end of the script is a programmer error (asserts).
  static Random Scripted(std::initializer_list<double> results);
  void Script(std::initializer_list<double> results);  // appends to the script
  bool IsScripted() const { return scripted_; }
  size_t ScriptLeft() const { return script_.size(); }

  void Seed(uint64_t seed, uint64_t stream = 0) {
    engine_ = Engine(seed, stream);
    scripted_ = false;
    script_.clear();
  }

  uint32_t NextU32() { return engine_(); }

  int Range(int a, int b) {
    if (scripted_) return static_cast<int>(Pop());
    if (b <= a) return a;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    return static_cast<int>(a + static_cast<int64_t>((static_cast<uint64_t>(engine_()) * span) >> 32));
  }

  float Range(float a, float b) {
    if (scripted_) return static_cast<float>(Pop());
    return a + (b - a) * Unit();
  }

  float Value() {
    if (scripted_) return static_cast<float>(Pop());
    return Unit();
  }

  // An integer in [0, n) for n > 0, every value exactly equally likely: Range's multiply, but
  // a raw draw that would make some values one 2^32-th likelier than others is drawn again,
  // which happens about n / 2^32 of the time (so for a small n almost never). For callers that
  // need exact odds over large ranges (the simulator).
  uint32_t Below(uint32_t n) {
    if (scripted_) return static_cast<uint32_t>(Pop());
    assert(n > 0 && "Random::Below: empty range");
    uint64_t m = uint64_t{engine_()} * n;
    if (static_cast<uint32_t>(m) < n) {
      const uint32_t threshold = BelowThreshold(n);
      while (static_cast<uint32_t>(m) < threshold) m = uint64_t{engine_()} * n;
    }
    return static_cast<uint32_t>(m >> 32);
  }
  // The same with BelowThreshold(n) worked out beforehand, for a caller drawing often below
  // the same large n (where the shortcut above would be taken a good part of the time).
  uint32_t Below(uint32_t n, uint32_t threshold) {
    if (scripted_) return static_cast<uint32_t>(Pop());
    assert(n > 0 && threshold == BelowThreshold(n) && "Random::Below: wrong threshold");
    uint64_t m = uint64_t{engine_()} * n;
    while (static_cast<uint32_t>(m) < threshold) m = uint64_t{engine_()} * n;
    return static_cast<uint32_t>(m >> 32);
  }
  // 2^32 mod n: the number of raw draws Below leaves out.
  static constexpr uint32_t BelowThreshold(uint32_t n) { return (0u - n) % n; }

  // Drawing ahead, for a caller that needs up to K Range(0, n) results (n > 0) but learns how
  // many only once it has them, and should not branch on that: `value` holds the results the
  // next K Range(0, n) calls would give, and Use(ahead, k) uses up the first k of them (0 to
  // K), leaving the generator as k such calls would.
  template <int K>
  struct Ahead {
    std::array<int, K> value;
    std::array<uint64_t, K + 1> state;  // the engine after 0 to K draws
  };
  template <int K>
  Ahead<K> Peek(int n) {
    assert(n > 0 && "Random::Peek: empty range");
    Ahead<K> ahead;
    if (scripted_) {
      ahead.value.fill(0);
      ahead.state.fill(0);
      for (size_t i = 0; i < static_cast<size_t>(K) && i < script_.size(); ++i)
        ahead.value[i] = static_cast<int>(script_[i]);
      return ahead;
    }
    const uint64_t span = static_cast<uint64_t>(n);
    ahead.state[0] = engine_.State();
    for (size_t i = 0; i < static_cast<size_t>(K); ++i) {
      ahead.state[i + 1] = engine_.Step(ahead.state[i]);
      ahead.value[i] = static_cast<int>((uint64_t{Engine::Output(ahead.state[i])} * span) >> 32);
    }
    return ahead;
  }
  template <int K>
  void Use(const Ahead<K>& ahead, int k) {
    assert(k >= 0 && k <= K && "Random::Use: more draws than were drawn ahead");
    k = k < 0 ? 0 : (k > K ? K : k);
    if (scripted_) {
      for (int i = 0; i < k; ++i) Pop();
      return;
    }
    // Picked by masks: neither a load from a computed place nor a branch on k.
    uint64_t state = ahead.state[0];
    for (int i = 1; i <= K; ++i) {
      const uint64_t take = uint64_t{0} - static_cast<uint64_t>(k >= i);
      state ^= (state ^ ahead.state[static_cast<size_t>(i)]) & take;
    }
    engine_.SetState(state);
  }

  // The game's shared generator (seeded from the clock at start-up, or by --seed).
  static Random& Game();

 private:
  // 24 random bits over 2^24 - 1 steps: exactly 0 and exactly 1 are both reachable.
  float Unit() { return static_cast<float>(engine_() >> 8) * (1.0f / 16777215.0f); }
  double Pop();

  // pcg32 with its step and output open to Peek2.
  class Engine : public pcg32 {
   public:
    using pcg32::pcg32;
    uint64_t State() const { return state_; }
    void SetState(uint64_t state) { state_ = state; }
    uint64_t Step(uint64_t state) { return bump(state); }
    static uint32_t Output(uint64_t state) { return output(state); }
  };

  Engine engine_;
  bool scripted_ = false;
  std::deque<double> script_;
};

}  // namespace slots
