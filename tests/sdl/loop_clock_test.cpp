// The real frame loop (SdlFrontEnd::Run) on a scripted clock: however long it sleeps on a still
// screen, game time keeps pace with the wall clock; it still sleeps long while nothing moves;
// a held spin button switches auto-play on after its two seconds; and only a stall beyond the
// sleep the loop chose is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "base/random.h"
#include "core/slot_machine.h"
#include "platform/engine.h"
#include "platform/sdl/front_end.h"
#include "scenes/machine_scene.h"
#include "scenes/play_hooks.h"
#include "sdl_test_support.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

// Wall time that moves only when the loop sleeps (or a scripted stall says so). Things happen
// at their times: a sleep that may end on input ends when one is due.
class ScriptedClock {
 public:
  void At(double t, std::function<void()> what) { script_.emplace(t, std::move(what)); }
  // The loop ends at `t` (a window close).
  void EndAt(double t) {
    At(t, [] {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    });
  }
  double now() const { return now_; }
  long sleeps() const { return sleeps_; }
  LoopClock Clock() {
    return {[this] { return now_; },
            [this](double seconds, bool untilInput) {
              ++sleeps_;
              const double until = now_ + std::max(0.0, seconds);
              // Due things happen; one that brings input ends a sleep that waits for input.
              while (!script_.empty() && script_.begin()->first <= until) {
                auto it = script_.begin();
                now_ = std::max(now_, it->first);
                std::function<void()> what = std::move(it->second);
                script_.erase(it);
                what();
                if (untilInput && SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
              }
              now_ = until;
            }};
  }
  void Stall(double seconds) { now_ += seconds; }

 private:
  double now_ = 0;
  long sleeps_ = 0;
  std::multimap<double, std::function<void()>> script_;
};

void PushMouse(SdlFrontEnd& front, Uint32 type, const ObjectRef& object) {
  const std::optional<glm::vec4> r = LayoutRect(*object);
  ASSERT_TRUE(r);
  const glm::vec2 w = front.LayoutToWindow({r->x + r->z / 2, r->y + r->w / 2});
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(w.x);
  e.button.y = static_cast<int>(w.y);
  SDL_PushEvent(&e);
}

// A machine scene run by the real loop on the scripted clock.
struct LoopRun {
  explicit LoopRun(bool everyFrame) {
    Random::Game().Seed(2027);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FrontEndOptions o;
    o.offscreen = true;
    o.audio = false;
    o.drawEveryFrame = everyFrame;
    front = SdlFrontEnd::Create(o);
    RegisterMachineScenes(engine);
    engine.LoadScene("Game");
    front->SetLoopClock(clock.Clock());
    engine.AddTickHook([this](float) {
      ++steps;
      if (steps == 1) startGame = Time::timeAsDouble() - Engine::kDefaultStep;
      lastWall = clock.now();
    });
  }
  ~LoopRun() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }
  // Game time since the first step against wall time then (the first step is one frame long).
  double GameTime() const { return Time::timeAsDouble() - startGame; }
  double WallTime() const { return lastWall + Engine::kDefaultStep; }

  test::ScopedDataDir data;
  Engine engine;
  std::unique_ptr<SdlFrontEnd> front;
  ScriptedClock clock;
  long steps = 0;
  double startGame = 0;
  double lastWall = 0;
};

TEST(LoopClockTest, OverLongIdleStretchesGameTimeIsWallTime) {
  LoopRun run(false);
  ASSERT_TRUE(run.front);
  run.clock.EndAt(600);
  ASSERT_EQ(run.front->Run(run.engine), 0);
  EXPECT_GT(run.lastWall, 599.0);
  EXPECT_NEAR(run.GameTime(), run.WallTime(), 1e-3) << "ten idle minutes are ten minutes of game time";
  // The still screen is stepped a few times a second at most, not 60.
  EXPECT_LT(run.steps, 600 * 4) << "the idle loop no longer sleeps";
}

// Held for 2.3 s, the spin button switches auto-play on; then the frame diet plays as many spins
// in a minute as the game stepped every frame.
TEST(LoopClockTest, AHeldSpinButtonStartsAutoPlayWhichKeepsThePaceOfEveryFrame) {
  int evaluations = 0;
  {
    LoopRun run(false);
    ASSERT_TRUE(run.front);
    const Ref<SlotMachine> machine = SlotMachine::Instance;
    ASSERT_TRUE(machine);
    const ObjectRef spin = SpinButtonObject();
    run.clock.At(5.0, [&] { PushMouse(*run.front, SDL_MOUSEBUTTONDOWN, spin); });
    run.clock.At(7.3, [&] { PushMouse(*run.front, SDL_MOUSEBUTTONUP, spin); });
    bool autoAt8 = false;
    run.clock.At(8.0, [&] { autoAt8 = machine->isAuto; });
    run.clock.EndAt(68.0);
    ASSERT_EQ(run.front->Run(run.engine), 0);
    EXPECT_TRUE(autoAt8) << "held for 2.3 s: auto-play is on";
    EXPECT_NEAR(run.GameTime(), run.WallTime(), 1e-3);
    evaluations = machine->stats.evaluations;
  }
  // The same press on the same seed, every frame stepped (as a loop that draws them all does).
  int everyFrame = 0;
  {
    test::ScopedDataDir data;
    Random::Game().Seed(2027);
    Engine engine;
    RegisterMachineScenes(engine);
    engine.LoadScene("Game");
    engine.Step();
    engine.Advance(5.0f);
    const Ref<Button> spin = SpinButtonObject()->GetComponent<Button>();
    spin->Press();
    engine.Advance(2.3f);
    spin->Release();
    engine.Advance(60.7f - Engine::kDefaultStep);
    everyFrame = SlotMachine::Instance->stats.evaluations;
  }
  EXPECT_GE(everyFrame, 7) << "a minute of auto-play";
  EXPECT_NEAR(evaluations, everyFrame, 1) << "the frame diet slows auto-play";
}

TEST(LoopClockTest, OnlyAStallBeyondTheChosenSleepIsCut) {
  LoopRun run(false);
  ASSERT_TRUE(run.front);
  run.clock.EndAt(30.0);
  double before = 0, after = 0;
  // Ten seconds lost inside one turn (the clock moves with no sleep): the game moves on at most
  // the turn's chosen sleep and kMaxFrameSeconds, and keeps pace again afterwards.
  run.engine.AddTickHook([&](float) {
    if (run.clock.now() >= 10.0 && before == 0) {
      before = Time::timeAsDouble();
      run.clock.Stall(10.0);
    } else if (before != 0 && after == 0) {
      after = Time::timeAsDouble();
    }
  });
  ASSERT_EQ(run.front->Run(run.engine), 0);
  ASSERT_GT(after, before);
  EXPECT_LE(after - before, kIdleStep + kMaxFrameSeconds + 1e-4);
  const double lost = run.WallTime() - run.GameTime();
  EXPECT_GT(lost, 10.0 - kIdleStep - kMaxFrameSeconds - 1e-3);
  EXPECT_LT(lost, 10.0);
}

}  // namespace
}  // namespace slots
