// The machine scene as built by BuildMachineScene: its references, its data checks, and many
// seeded spins played through it with the shaping limits checked at every landing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/format.h"
#include "effects/coin_fly.h"
#include "platform/camera.h"
#include "platform/object_shower.h"
#include "platform/resources.h"
#include "rules/tyle_style.h"
#include "scenes/machine_fixture.h"
#include "win/highlight_line.h"

namespace slots {
namespace {

namespace fs = std::filesystem;
using test::MachineTest;
using test::SceneData;

// Build ends with one engine step, so the components have started and the labels hold their
// start-up values when they are read here.
TEST_F(MachineTest, EveryReferenceOfTheMachineIsFilled) {
  Build("Game");
  SlotMachine& m = *machine;
  EXPECT_EQ(m.gameID, "game");
  EXPECT_TRUE(Camera::main());
  for (const ObjectRef& o : {m.cellItemTemplate, m.realPartical, m.mainGame, m.butSpin, m.butAutoSpin, m.ranking,
                             m.fxImage, m.freeSpinsObject, m.cardRandom}) {
    EXPECT_TRUE(o);
  }
  EXPECT_TRUE(m.payTable && m.payTable == PayTable::Instance);
  EXPECT_TRUE(m.BG && m.BG->sprite);
  EXPECT_TRUE(m.spinSound && m.stopSound && m.cashSound && m.clickSound && m.anticipationSound);
  EXPECT_TRUE(m.spinSound->loop && m.anticipationSound->loop);
  EXPECT_TRUE(m.highlightLine);
  EXPECT_EQ(m.highlightLine->object()->childCount(), 4u);
  for (const Ref<Text>& label : {m.moneyLabel, m.lineBetLabel, m.betLabel, m.lineLabel, m.winLabel, m.winLabelShow,
                                 m.freeSpinsLabel, m.bigWinLabel, m.LevelName, m.LevelProcess, m.labelJackpot}) {
    EXPECT_TRUE(label);
  }
  EXPECT_TRUE(m.animWin && m.bigWinAnim && m.specialOffer && m.processLevel);
  EXPECT_EQ(m.cardRandom->childCount(), 3u);
  EXPECT_EQ(m.disableWhenSpin.size(), 4u);
  ASSERT_EQ(m.effectWin.size(), 1u);
  EXPECT_TRUE(m.effectWin[0]->GetComponent<ObjectShower>());
  EXPECT_EQ(m.background.size(), 3u);
  EXPECT_EQ(m.soundScatter.size(), 3u);
  EXPECT_EQ(m.soundRandom.size(), 2u);
  EXPECT_EQ(m.spritesRandom.size(), 3u);
  EXPECT_EQ(m.pathTextWin.size(), 5u);
  // The risk card game's button and backdrop, and the coin flight.
  EXPECT_TRUE(m.butRisk);
  EXPECT_TRUE(m.riskBackground);
  ASSERT_TRUE(m.fxCoin);
  EXPECT_TRUE(m.fxCoin->GetComponent<CoinFly>());

  const PayTable& table = *m.payTable;
  // One pay entry is expected for each symbol of the scene's data, so a symbol added there needs
  // its entry too.
  ASSERT_EQ(table.settingPays.size(), SceneData("Game").symbols.size());
  for (const SettingPay& s : table.settingPays) EXPECT_TRUE(s.sprite);
  for (const SettingBonus& f : table.settingBonus) {
    EXPECT_TRUE(f.bonusObj) << TyleStyleName(f.tyleStyle);
  }
  EXPECT_TRUE(WheelController::Instance);
  EXPECT_TRUE(m.CheckBonus(3));

  // Start-up: labels, hidden jackpot effect, spin button shown.
  EXPECT_EQ(m.moneyLabel->text, "6,000,000");
  EXPECT_EQ(m.lineBetLabel->text, "50,000");
  // The total bet is the line bet times the lines: 50,000 x 9 = 450,000.
  EXPECT_EQ(m.betLabel->text, "450,000");
  EXPECT_EQ(m.lineLabel->text, "9");
  EXPECT_EQ(m.winLabel->text, "0");
  EXPECT_FALSE(m.fxImage->activeSelf());
  EXPECT_TRUE(m.butSpin->activeSelf());
  EXPECT_FALSE(m.butAutoSpin->activeSelf());
}

TEST_F(MachineTest, TheThreeScenesRegisterAndLoad) {
  // This case never calls Build, so the fixture's own engine stays empty and the local one is the
  // only engine alive.
  Engine engine;
  RegisterMachineScenes(engine);
  for (std::string_view name : kMachineScenes) {
    ASSERT_TRUE(engine.HasScene(std::string(name)));
    engine.LoadScene(std::string(name));
    engine.Step();
    ASSERT_TRUE(SlotMachine::Instance) << name;
    EXPECT_EQ(SlotMachine::Instance->lineList.size(), 5u);
  }
}

// A copy of the real asset folder in which one part can be left out.
class DamagedAssets : public ::testing::Test {
 protected:
  // The real root must be read before Use redirects it, because Populate and Remove take the real
  // files from real_.
  void SetUp() override {
    real_ = resources::AssetRoot();
    Populate();
  }
  // Only machines becomes a real folder here and everything else is a link. The root must be
  // empty, since create_symlink throws when the name already exists.
  void Populate() {
    for (const auto& entry : fs::directory_iterator(real_)) {
      if (entry.path().filename() == "machines") continue;
      fs::create_symlink(entry.path(), root_.path() / entry.path().filename());
    }
    fs::create_directories(root_.path() / "machines");
    for (const auto& entry : fs::directory_iterator(real_ / "machines")) {
      fs::create_symlink(entry.path(), root_.path() / "machines" / entry.path().filename());
    }
  }
  void TearDown() override { resources::SetAssetRoot({}); }
  // Takes a file away: every linked folder on its way becomes a real folder of links first.
  void Remove(const fs::path& rel) {
    // Both paths walk down in step, one in the copy and one in the real assets. For
    // machines/game/symbols/cherry.png, machines is already a real folder and is passed over, then
    // game and symbols are each swapped for a folder of links.
    fs::path at = root_.path();
    fs::path real = real_;
    for (const fs::path& part : rel.parent_path()) {
      at /= part;
      real /= part;
      if (fs::is_symlink(at)) {
        // This deletes the link and not the folder behind it, and frees the name for the real
        // directory.
        fs::remove(at);
        fs::create_directory(at);
        for (const auto& entry : fs::directory_iterator(real))
          fs::create_symlink(entry.path(), at / entry.path().filename());
      }
    }
    // Every parent is a real folder by now, so the last part is itself a link, even for a folder
    // such as frames/lemon. A plain remove takes it away and leaves the real asset alone.
    fs::remove(root_.path() / rel);
  }
  void Use() { resources::SetAssetRoot(root_.path()); }

  test::TempDir root_{"slots-assets"};
  fs::path real_;
};

TEST_F(DamagedAssets, AMissingPictureFailsAtLoadNamingFileAndField) {
  struct Case {
    const char* remove;     // a path under the root to take away
    const char* field;      // the field the error names
    const char* mentioned;  // part of the message
  };
  // An empty field means the load must succeed. In the symbol cases the error carries the symbol's
  // index: cherry is symbols[0] and lemon is symbols[1].
  const Case cases[] = {
      {"ui/btn_spin.png", "(interface)", "ui/btn_spin.png"},
      {"fx/anticipation/00.png", "", ""},  // one frame less is still an animation
      {"machines/game/symbols/cherry.png", "symbols[0].sprite", "cherry"},
      {"machines/game/reel_frame.png", "gameID", "reel_frame.png"},
      {"machines/game/frames/lemon", "symbols[1].gifPath", "frames/lemon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    // remove_all does not follow links, so emptying the copy leaves the real assets in place.
    for (const auto& entry : fs::directory_iterator(root_.path())) fs::remove_all(entry.path());
    Populate();  // a fresh copy per case
    Remove(c.remove);
    Use();
    try {
      // The loader is called directly because SceneData caches per process and could return data
      // read earlier from the undamaged folder.
      LoadMachineSceneData("Game");
      EXPECT_STREQ(c.field, "") << "no error";
    } catch (const MachineDataError& e) {
      EXPECT_EQ(e.field(), c.field);
      // The error names the data file that refers to the picture; the missing picture itself
      // appears in the message.
      EXPECT_NE(e.file().find("Game.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mentioned), std::string::npos) << e.what();
    }
    TearDown();
  }
}

TEST_F(DamagedAssets, BadDataNamesTheField) {
  // The link has to go first, or the stream below would write through it into the real Game.json.
  Remove("machines/Game.json");
  std::ifstream in(real_ / "machines/Game.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string from = "\"role\": \"Wild\"";
  // The search needs this exact spacing in the JSON; without a match, replace throws and the case
  // fails. Only the first match changes.
  text.replace(text.find(from), from.size(), "\"role\": \"Joker\"");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load.
  std::ofstream(root_.path() / "machines/Game.json") << text;
  Use();
  try {
    LoadMachineSceneData("Game");
    ADD_FAILURE() << "no error";
  } catch (const MachineDataError& e) {
    EXPECT_NE(e.field().find("role"), std::string::npos) << e.what();
  }
}

// --- the shaping limits, played through the real scene -----------------------------------------

struct LimitCounts {
  int landings = 0;  // spins whose last column landed
  int evaluations = 0;
  int withoutWin = 0;     // landings checked for the line blocker
  int anticipations = 0;  // spins in which two scatters were announced
  // These count spins whose permission was set, whether or not the symbols showed up.
  int scatterSpins = 0, twoScatterSpins = 0, wildSpins = 0, bonusSpins = 0, otherSpins = 0;
  int freeSpins = 0, wheels = 0;
};

// Every limit of the shaping's combined-effect table, on the fifteen landed types.
Window ShownWindow(const SlotMachine& m) {
  Window w{};
  for (int c = 0; c < kReelCount; ++c) {
    for (int r = 0; r < kRowCount; ++r) {
      // The shown rows 0 to 2 are items 2 to 4 of a column, the same offset as the fixture's Cell.
      w[static_cast<size_t>(WindowCell(c, r))] =
          m.lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(r + 2)]->GetTileType();
    }
  }
  return w;
}

// Runs when the last column lands and compares with the landed window, before any expansion. The
// checks are EXPECTs, so one landing can report several broken limits.
void CheckLandedWindow(const SlotMachine& m, LimitCounts& counts) {
  const Window w = ShownWindow(m);
  EXPECT_EQ(w, m.outcome().landed) << "the reels show what the press decided";
  int scatters = 0, wilds = 0, bonus = 0, others = 0;
  for (int c = 0; c < kReelCount; ++c) {
    int columnScatters = 0;
    for (int r = 0; r < kRowCount; ++r) {
      const int t = w[static_cast<size_t>(WindowCell(c, r))];
      if (t == m.scatterIndex) ++columnScatters;
      if (t == m.wildIndex) {
        ++wilds;
        EXPECT_EQ(r, 1) << "a wild outside the middle row, column " << c;
        if (!m.permissions.allowWin) {
          EXPECT_GE(c, 3) << "a wild in columns 0-2 without allowWin";
        }
      }
      if (t == m.bonusIndex) ++bonus;
      if (t == m.otherIndex) ++others;
    }
    EXPECT_LE(columnScatters, 1) << "column " << c;
    scatters += columnScatters;
  }
  // allow2Scatter is tested first, so its tighter limit of 2 applies even when allowScatter is set
  // as well. The limit of 5 is one scatter per column.
  if (m.permissions.allow2Scatter) {
    EXPECT_LE(scatters, 2);
  } else if (m.permissions.allowScatter) {
    EXPECT_LE(scatters, 5);
  } else {
    EXPECT_LE(scatters, 1);
  }
  if (!m.permissions.allowWild) {
    EXPECT_LE(wilds, 2);
  }
  if (!m.permissions.allowBonus) {
    EXPECT_LE(bonus, 2);
  }
  EXPECT_LE(others, m.permissions.allowOther ? 1 : 0);
  // With columns 0 and 1 sharing no symbol, no line can start with a pair. Comparing plain types
  // is enough, because the check above already keeps wilds out of columns 0 to 2 without allowWin.
  if (!m.permissions.allowWin && m.indexRandom == -1) {
    ++counts.withoutWin;
    for (int r0 = 0; r0 < kRowCount; ++r0) {
      for (int r1 = 0; r1 < kRowCount; ++r1) {
        EXPECT_NE(w[static_cast<size_t>(WindowCell(0, r0))], w[static_cast<size_t>(WindowCell(1, r1))])
            << "column 1 shares a symbol with column 0";
      }
    }
  }
  ++counts.landings;
  // The comparison adds 1 for a landing with two or more scatters, and 0 otherwise.
  counts.anticipations += std::count(w.begin(), w.end(), m.scatterIndex) >= 2;
  counts.scatterSpins += m.permissions.allowScatter;
  counts.twoScatterSpins += m.permissions.allow2Scatter;
  counts.wildSpins += m.permissions.allowWild;
  counts.bonusSpins += m.permissions.allowBonus;
  counts.otherSpins += m.permissions.allowOther;
}

struct LimitsCase {
  const char* scene;
  uint64_t seed;
  int storedTotalSpin;  // 0: a new player (profiles B then C); -1: profile A throughout
  int spins;
};

// GoogleTest finds this by argument lookup and prints the case in words, so it must stay in the
// namespace of LimitsCase.
void PrintTo(const LimitsCase& c, std::ostream* os) {
  *os << c.scene << " seed " << c.seed << ", stored totalSpin " << c.storedTotalSpin << ", " << c.spins << " spins";
}

// MachineTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShapingLimits : public MachineTest, public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(ShapingLimits, HoldAtEveryLandingOfManySeededSpins) {
  const LimitsCase& p = GetParam();
  // The values are stored before the scene is built, so the machine starts with them.
  Build(p.scene, p.seed, [&](Settings& s) {
    s.SetString("mm", "1000000000000");
    s.SetInt("totalSpin", p.storedTotalSpin);
  });
  SlotMachine& m = *machine;
  const double start = m.money;
  // The listeners below hold references to these locals, so the engine must not be stepped after
  // this body returns.
  LimitCounts counts;
  m.onColumnLanded.AddListener([&](int32_t column) {
    // Earlier columns are skipped because the window is complete only at the last one.
    if (column == kReelCount - 1) CheckLandedWindow(m, counts);
  });
  // What the scene presents is what the press decided: the cells, the lines, the credits.
  m.onEvaluated.AddListener([&](const EvaluationRecord& r) {
    ++counts.evaluations;
    counts.freeSpins += r.usedFreeSpin;
    const SpinEvaluation& e = m.outcome().eval;
    EXPECT_EQ(r.window, e.window) << "the reels show the decided window, expansion included";
    // Without keepCheck nothing may have changed since the landing, so the landed, decided and
    // shown windows are all the same.
    if (!r.keepCheck) {
      EXPECT_EQ(r.window, m.outcome().landed);
    }
    // A failed ASSERT leaves only this listener. It guards the indexing below, and the frame loop
    // then sees the failure and stops.
    ASSERT_EQ(m.bingoList.size(), static_cast<size_t>(e.score.winCount));
    for (int32_t k = 0; k < e.score.winCount; ++k) {
      EXPECT_EQ(m.bingoList[static_cast<size_t>(k)], e.score.wins[static_cast<size_t>(k)].payline);
      EXPECT_EQ(m.countList[static_cast<size_t>(k)], e.score.wins[static_cast<size_t>(k)].count);
    }
    EXPECT_EQ(r.usedFreeSpin, e.freeSpin);
  });
  m.onSpinDecided.AddListener([&](const SpinOutcome&) {
    // By the next press every credit of the last spin has been shown, and only shown.
    EXPECT_DOUBLE_EQ(m.shownMoney, m.money);
  });

  // Auto mode starts after the listeners are attached, so the first spin is counted too.
  m.ToggleAuto();  // auto mode: every evaluation leads to the next spin
  const float dt = 0.05f;
  // At 0.05 s a frame, 20 frames make a second, so the budget is 400 seconds of game time per
  // spin: 2,400,000 frames for 300 spins.
  for (long frame = 0; counts.evaluations < p.spins && frame < 400L * 20 * p.spins; ++frame) {
    Step(dt);
    // This does nothing unless the wheel is open and waiting, so it can be called every frame.
    SpinOpenWheel();
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
  ASSERT_EQ(counts.evaluations, p.spins) << "the machine stalled";
  EXPECT_EQ(counts.landings, p.spins);
  // These lower bounds prove that the conditional checks really ran. The division is whole: 250
  // spins need more than 83 such landings.
  EXPECT_GT(counts.withoutWin, p.spins / 3);
  EXPECT_GT(counts.anticipations, 0);
  EXPECT_GT(counts.scatterSpins + counts.twoScatterSpins, 0);
  EXPECT_GT(counts.wildSpins, 0);
  EXPECT_GT(counts.bonusSpins, 0);
  EXPECT_GT(counts.otherSpins, 0);
  if (p.storedTotalSpin == -1) {
    EXPECT_EQ(m.totalSpin, -1);
  } else {
    // Free spins do not raise totalSpin: 300 spins with 40 free ones need at least 260.
    EXPECT_GE(m.totalSpin, p.spins - counts.freeSpins);  // every spin counted (the last one may still roll)
  }

  // The ledger adds up and the store holds the balance.
  Advance(15.0f, dt);  // let claims and count-ups finish
  double credits = 0;
  for (const auto& [kind, amount] : m.stats.credits) credits += amount;
  // Auto mode is still on during the wait above, so the sum uses the machine's own stakes and
  // credits and not the number of spins checked.
  EXPECT_DOUBLE_EQ(m.money, start - m.stats.stakes + credits);
  EXPECT_EQ(Settings::Store().GetString("mm"), FormatShortest(m.money));
}

// Test names may hold only letters, digits and underscores and must be unique; the first case
// becomes Game_seed11.
std::string LimitsName(const ::testing::TestParamInfo<LimitsCase>& c) {
  return std::string(c.param.scene) + "_seed" + std::to_string(c.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShapingLimits,
                         ::testing::Values(LimitsCase{"Game", 11, 0, 300}, LimitsCase{"Game2", 12, -1, 150},
                                           LimitsCase{"Game3", 13, 0, 250}),
                         LimitsName);

}  // namespace
}  // namespace slots
