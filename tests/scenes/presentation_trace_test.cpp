// What a player sees and hears of a spin, pinned: every change of the machine's labels, of the
// cells' choice markers and of the payline drawings, with the game time of each frame it showed
// in, then every sound and animation trigger with its time. The game generator returns one
// constant for every draw, so the spin's outcome does not depend on when or in which order the
// game draws: only on what it decides. A change to how a spin is decided or committed must
// leave these traces exactly as they are.
//
// The pinned traces live in tests/scenes/data/trace_*.txt. To pin them anew after a change that
// is meant to alter what the player sees, run this test with SLOTS_REPIN_TRACES=1 and read the
// difference before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "scenes/machine_fixture.h"
#include "win/highlight_line.h"

namespace slots {
namespace {

namespace fs = std::filesystem;

struct TraceCase {
  const char* name;
  double draw;        // what every draw of the game generator returns
  int32_t totalSpin;  // stored lifetime count
  float seconds;      // game time watched after the press
  bool autoPlay;      // the press switches auto-play on instead of spinning once
};

class PresentationTrace : public test::MachineTest, public ::testing::WithParamInterface<TraceCase> {
 protected:
  std::string Watch(const TraceCase& c) {
    Build(
        "Game", 7, [&](Settings& store) { store.SetInt("totalSpin", c.totalSpin); },
        [&](SlotMachine&) {
          Random& random = Random::Game();
          for (int i = 0; i < 200000; ++i) random.Script({c.draw});
        });
    SlotMachine& m = *machine;
    if (RecordingAudioBackend* audio = AudioRecorder()) audio->Clear();
    for (const ObjectRef& o :
         {m.mainGame, m.freeSpinsObject, m.specialOffer ? m.specialOffer->object() : ObjectRef(),
          m.animWin ? m.animWin->object() : ObjectRef(), m.bigWinAnim ? m.bigWinAnim->object() : ObjectRef()}) {
      if (!o) continue;
      if (auto a = o->GetComponent<Animator>()) a->ClearHistory();
    }
    const double start = Time::timeAsDouble();
    std::ostringstream out;
    std::vector<std::string> last;
    const auto sample = [&] {
      std::vector<std::string> now;
      for (const Ref<Text>& label : {m.moneyLabel, m.winLabel, m.winLabelShow, m.freeSpinsLabel, m.bigWinLabel,
                                     m.lineLabel, m.betLabel, m.lineBetLabel, m.LevelName, m.LevelProcess}) {
        now.push_back(label ? label->text : "-");
      }
      std::string markers;
      std::string symbols;
      for (int col = 0; col < kReelCount; ++col) {
        for (int r = 0; r < kRowCount; ++r) {
          const Ref<Tile> tile = Cell(col, r);
          markers += tile && tile->choideRenderer && tile->choideRenderer->activeSelf() ? '*' : '.';
          symbols += tile ? std::to_string(tile->GetTileType()) + (r < kRowCount - 1 ? "," : "") : "?";
        }
        markers += col < kReelCount - 1 ? "|" : "";
        symbols += col < kReelCount - 1 ? "|" : "";
      }
      now.push_back(markers);
      now.push_back(symbols);
      int drawn = 0;
      for (const ObjectRef& copy : m.hightlines) drawn += copy && copy->activeInHierarchy();
      now.push_back(std::to_string(m.hightlines.size()) + "/" + std::to_string(drawn));
      static const char* kNames[] = {"money",   "win",   "winShow",      "freeSpins", "bigWin", "lines",     "bet",
                                     "lineBet", "level", "levelProcess", "markers",   "cells",  "highlights"};
      for (size_t i = 0; i < now.size(); ++i) {
        if (i < last.size() && last[i] == now[i]) continue;
        out << std::fixed;
        out.precision(3);
        out << Time::timeAsDouble() - start << " " << kNames[i] << " " << now[i] << "\n";
      }
      last = std::move(now);
    };
    sample();
    if (c.autoPlay) {
      m.ToggleAuto();
    } else {
      m.DoSpin();
    }
    for (float t = 0; t < c.seconds; t += Engine::kDefaultStep) {
      Step();
      sample();
    }
    out.precision(3);
    if (RecordingAudioBackend* audio = AudioRecorder()) {
      for (const RecordingAudioBackend::Entry& e : audio->entries()) {
        out << e.time - start << " sound " << static_cast<int>(e.kind) << " " << e.clip << "\n";
      }
    }
    const std::pair<const char*, ObjectRef> panels[] = {
        {"mainGame", m.mainGame},
        {"freeSpins", m.freeSpinsObject},
        {"specialOffer", m.specialOffer ? m.specialOffer->object() : ObjectRef()},
        {"winPanel", m.animWin ? m.animWin->object() : ObjectRef()},
        {"bigWinPanel", m.bigWinAnim ? m.bigWinAnim->object() : ObjectRef()}};
    for (const auto& [name, o] : panels) {
      if (!o) continue;
      if (auto a = o->GetComponent<Animator>()) {
        for (const Animator::Entry& e : a->history())
          out << e.time - start << " trigger " << name << " " << e.name << "\n";
      }
    }
    return out.str();
  }
};

TEST_P(PresentationTrace, MatchesThePinnedTrace) {
  const TraceCase c = GetParam();
  const std::string trace = Watch(c);
  const fs::path file = fs::path(__FILE__).parent_path() / "data" / (std::string("trace_") + c.name + ".txt");
  if (std::getenv("SLOTS_REPIN_TRACES")) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << trace;
    GTEST_SKIP() << "pinned " << file;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << "no pinned trace " << file;
  std::stringstream pinned;
  pinned << in.rdbuf();
  EXPECT_EQ(trace, pinned.str());
}

// 0.95 in profile C allows a line win and nothing special, and every cell shows symbol 0: nine
// five-symbol lines, the all-lines show and the big-win count-up. 0 allows a scatter and no
// win: the line blocker keeps every line from paying, and the next spin may start at once.
// In auto-play the next spins follow.
INSTANTIATE_TEST_SUITE_P(Spins, PresentationTrace,
                         ::testing::Values(TraceCase{"big_win", 0.95, 1000, 16.0f, false},
                                           TraceCase{"loss", 0.0, 1000, 6.0f, false},
                                           TraceCase{"new_player_loss", 0.5, 0, 6.0f, false},
                                           TraceCase{"auto_losses", 0.0, 1000, 9.0f, true},
                                           TraceCase{"auto_big_wins", 0.95, 1000, 25.0f, true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace slots
