// Server play: the session of one device, run by the server. The server keeps each device's
// store (a Wallet: the same keys the game keeps in its settings, in memory and written with
// the server's group commits) and runs the one Session over it for every press, so that the
// money of a shared server comes only from what the server decided.
//
// A press names its operation, its machine and a press identifier; the answer is JSON. The
// same identifier asked again gets the same answer and changes nothing (an answer lost and
// asked again never plays twice). Operations:
//   "state"  what a start presents: the balance, the series left, the booster, a treasure
//            pick waiting, the last spin told once (Session::Resume), a risk game cut off
//            collected (Session::ResumeRisk); no press identifier
//   "figures" the figures every answer carries, changing nothing (the lobby's balance)
//   "spin"   bet rung and lines; decided from a seed the server draws for it, committed. The
//            answer carries the seed and the state it was decided from, so that the game
//            presents the very same spin by running DecideSpin itself, and the money figures
//   "chest"  opens the next chest of the treasure pick waiting on the machine
//   "risk"   one deal of the risk game on the machine's last spin's win ("choice": the bet,
//            "red", "black" or a suit), decided from a seed of its own and committed
//   "collect" the risk game's pending amount credited
//   "topUp"  the free top-up
//   "daily"  the daily reward (calendar days of the server's clock, UTC)
// The booster's time runs on the server's clock between presses. The jackpot is the
// server's: a spin whose line of five wilds lands takes the pot (PlayHost::TakePot) and the
// credit joins the spin's save.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/key_value_store.h"
#include "rules/machine_rules.h"
#include "session/experience.h"

namespace slots {

// A store of keyed values in memory with a JSON text form: {"key": integer or "text", ...}.
class Wallet final : public KeyValueStore {
 public:
  // Reads the text form; an empty text is a fresh wallet. False when it is not a wallet's text.
  bool Read(std::string_view text);
  std::string Text() const;

  int32_t GetInt(std::string_view key, int32_t def = 0) const override;
  void SetInt(std::string_view key, int32_t value) override;
  std::string GetString(std::string_view key, std::string_view def = "") const override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) const override { return values_.count(key) > 0; }
  Kind KindOf(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  void SetAside(std::string_view key) override;
  const std::string& unreadable() const override { return unreadable_; }
  void Begin() override { ++depth_; }
  int64_t Commit() override;

  // Changed since it was read or last marked written.
  bool changed() const { return changed_; }
  void MarkWritten() { changed_ = false; }

 private:
  std::map<std::string, std::variant<int32_t, std::string>, std::less<>> values_;
  std::string unreadable_;
  int depth_ = 0;
  int64_t saves_ = 0;
  bool changed_ = false;
};

// On every reply of a server that holds the money ("1"): the game then plays by its presses.
inline constexpr std::string_view kServerPlayHeader = "X-Server-Play";

inline constexpr std::string_view kPlayOps[] = {"figures", "state",   "spin",  "chest",
                                                "risk",    "collect", "topUp", "daily"};

struct PlayPress {
  std::string op;
  std::string machine;  // the machine's game identifier ("game")
  std::string press;    // the press identifier ("" for "state")
  int32_t bet = 0;      // spin: the bet rung
  int32_t lines = 9;    // spin: the active paylines
  std::string choice;   // risk: the bet
};

// What the server lends a press: its clock, the seed of a spin, the machine's rules and the
// pot.
struct PlayHost {
  std::function<int64_t()> clock;                                // wall-clock seconds
  std::function<uint64_t()> seed;                                // a fresh, unpredictable seed for one spin
  std::function<const MachineRules*(const std::string&)> rules;  // null: no such machine
  LevelCurve levelCurve;
  // Adds a spin's contribution to the machine's pot and answers the pot after it.
  std::function<int64_t(const std::string& machine, int64_t contribution)> addToPot;
  // The pot paid to a spin that landed the jackpot's line: at most `most`; the pot starts again.
  std::function<int64_t(const std::string& machine, int64_t most)> takePot;
  std::function<int64_t(const std::string& machine)> potOf;
  std::string device;  // names its claims
};

struct PlayAnswer {
  int status = 200;  // 400: a bad press; 409: not possible now (nothing changed)
  std::string body;  // JSON, or the reason
};

// Runs one press over the device's wallet (changes it in place when it commits).
PlayAnswer RunPress(Wallet& wallet, const PlayPress& press, const PlayHost& host);

// The seed's generator of a spin: the stream a spin decided from `seed` draws on.
inline constexpr uint64_t kPlaySpinStream = 0x5e;

// The ranking's figures of a wallet: experience ever gained, the level and the balance's text.
struct WalletStanding {
  int64_t exp = 0;
  int32_t level = 1;
  std::string credit;
};
WalletStanding StandingOf(const Wallet& wallet);

}  // namespace slots
