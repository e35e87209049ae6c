// The machine controller through the real machine scene: roles, arena, wallet, roll timing,
// permission profiles, stake or free spin, the spin checks and hold-to-auto; reel cells and
// columns.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "base/format.h"
#include "progression/experience.h"
#include "scenes/machine_fixture.h"

namespace slots {
namespace {

using test::MachineTest;

// One engine frame, which is the finest timing a landing can be checked to.
constexpr float kFrame = Engine::kDefaultStep;

// Game's symbol table: 0-5 Normal, 6 Scatter, 7 Wild, 8 Other, 9 Bonus.
constexpr int kScatter = 6, kWild = 7, kOther = 8, kBonus = 9;

// Changes the pay table only. The tests call it from Build's last callback, so the table is
// already altered when the machine looks up its role indices.
void SetRole(SlotMachine& m, int symbol, TyleStyle role) {
  m.payTable->settingPays[static_cast<size_t>(symbol)].tyleStyle = role;
}

// --- roles ---------------------------------------------------------------------------------------

TEST_F(MachineTest, RolesComeFromTheTableAndTheLastEntryWins) {
  Build("Game", 3, {}, [](SlotMachine& m) {
    SetRole(m, 3, TyleStyle::Scatter);
    SetRole(m, kOther, TyleStyle::Scatter);  // two scatters at 3 and 8, no Other
  });
  // Of the entries that carry Scatter, 8 has the highest index and so replaces the earlier ones.
  EXPECT_EQ(machine->scatterIndex, 8);
  EXPECT_EQ(machine->wildIndex, kWild);
  EXPECT_EQ(machine->bonusIndex, kBonus);
  // Symbol 8 was the table's only Other, so giving it another role leaves none, and a missing role
  // reads -1.
  EXPECT_EQ(machine->otherIndex, -1);
  EXPECT_EQ(machine->totalSymbols, 10);
}

TEST_F(MachineTest, AMissingRoleNeverMatches) {
  // The large balance keeps automatic play going for 40 spins without running short of the stake.
  Build(
      "Game", 5, [](Settings& s) { s.SetString("mm", "100000000000"); },
      [](SlotMachine& m) { SetRole(m, kBonus, TyleStyle::Normal); });
  EXPECT_EQ(machine->bonusIndex, -1);
  int evaluations = 0;
  // With the index at -1 no cell can count as a bonus, so each evaluation has to report zero,
  // whatever the reels show.
  machine->onEvaluated.AddListener([&](const EvaluationRecord& r) {
    ++evaluations;
    EXPECT_EQ(r.bonus, 0);
  });
  machine->ToggleAuto();
  // A coarse step of 0.05 s is enough here, as only the results of the spins matter and not their
  // timing.
  ASSERT_TRUE(StepUntil([&] { return evaluations >= 40; }, 2000.0f, 0.05f));
  EXPECT_EQ(machine->stats.features.wheels, 0);
  EXPECT_FALSE(machine->inBonus);
}

// --- start-up and arena --------------------------------------------------------------------------

TEST_F(MachineTest, FirstRunStartsWithTheDefaultBalanceAndNoSpins) {
  Build();
  EXPECT_EQ(machine->money, 6000000);
  EXPECT_EQ(machine->totalSpin, 0);
  EXPECT_EQ(machine->lanes, 9);
  // Nine lines at the lowest rung of 50000 each.
  EXPECT_EQ(machine->totalBet, 450000);
  EXPECT_EQ(Settings::Store().GetString("mm"), "6000000");
}

TEST_F(MachineTest, AnUnparsableStoredBalanceReadsZeroAndIsStoredBack) {
  // The text begins with a digit, so reading only the leading number would give 6; the whole text
  // has to parse or the balance is 0.
  Build("Game", 7, [](Settings& s) { s.SetString("mm", "6,000,000 credits"); });
  EXPECT_EQ(machine->money, 0);
  EXPECT_EQ(Settings::Store().GetString("mm"), "0");
}

TEST_F(MachineTest, TheArenaHolds35NamedCellsAnd5HiddenEffects) {
  Build();
  SlotMachine& m = *machine;
  ASSERT_EQ(m.lineList.size(), 5u);
  ASSERT_EQ(m.objsc.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i + 1);
    const ObjectRef column = m.lines[static_cast<size_t>(i)];
    EXPECT_EQ(column->name(), std::string("Line") + name);
    EXPECT_EQ(column->parent()->name(), std::string("Base") + name);
    // The chain is machine, Base, Line, Tile: the column hangs under its own base object, and the
    // base under the machine.
    EXPECT_EQ(column->parent()->parent(), m.object());
    EXPECT_EQ(m.lineList[static_cast<size_t>(i)]->idx, i);
    // Columns are 1.6 apart and lie left of the origin: column 0 is at -7.2 and column 4 at -0.8.
    EXPECT_NEAR(column->transform().position().x, (i - 4.5f) * 1.6f, 1e-5f);
    ASSERT_EQ(m.lineList[static_cast<size_t>(i)]->items.size(), 7u);
    for (int j = 0; j < 7; ++j) {
      const Ref<Tile> tile = m.lineList[static_cast<size_t>(i)]->items[static_cast<size_t>(j)];
      std::snprintf(name, sizeof name, "%03d", j + 1);
      EXPECT_EQ(tile->gameObject().name(), std::string("Tile") + name);
      EXPECT_EQ(tile->gameObject().parent(), column);
      // Slot j sits j pitches along z from the column, so slot 6 is at 8.4.
      EXPECT_NEAR(tile->transform().localPosition().z, j * 1.4f, 1e-5f);
      EXPECT_EQ(tile->transform().localScale(), m.cellScale);
      EXPECT_FLOAT_EQ(tile->height, 1.4f);
      EXPECT_FALSE(tile->choideRenderer->activeSelf());
    }
    const ObjectRef fx = m.objsc[static_cast<size_t>(i)];
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_EQ(fx->parent(), column);
    // The effect lies on slot 3, the middle of the three visible rows, which are slots 2 to 4.
    EXPECT_NEAR(fx->transform().localPosition().z, 3 * 1.4f, 1e-5f);
  }
}

TEST_F(MachineTest, AutoModeSetInTheSceneStartsWithTheStopButtonOnly) {
  // Set before start-up runs, so the buttons have to be arranged from the flag and not from a call
  // to ToggleAuto.
  Build("Game", 7, {}, [](SlotMachine& m) { m.isAuto = true; });
  EXPECT_FALSE(machine->butSpin->activeSelf());
  EXPECT_TRUE(machine->butAutoSpin->activeSelf());
  EXPECT_TRUE(machine->isInput) << "start-up itself does not spin";
}

TEST_F(MachineTest, TheBackgroundChangesEvery180SecondsOnlyWithSeveralPictures) {
  Build();
  ASSERT_EQ(machine->background.size(), 3u);
  // After this second the checks fall at 179.5 and 181 s, then at 359.5 and 361 s, and so on: each
  // turn adds 178.5 + 1.5 = 180 s.
  Advance(1.0f, 0.5f);  // checks half a second before and a second after each change
  for (int turn = 0; turn < 4; ++turn) {
    const Sprite shown = machine->BG->sprite;
    const int32_t index = machine->lastBG;
    EXPECT_EQ(shown, machine->background[static_cast<size_t>(index)]);
    Advance(178.5f, 0.5f);
    EXPECT_EQ(machine->lastBG, index) << turn;
    Advance(1.5f, 0.5f);
    // The new picture must differ from the current one; a draw that repeated the same index would
    // fail here.
    EXPECT_NE(machine->lastBG, index) << turn;
    EXPECT_EQ(machine->BG->sprite, machine->background[static_cast<size_t>(machine->lastBG)]);
  }

  Build("Game", 7, {}, [](SlotMachine& m) { m.background.resize(1); });
  EXPECT_EQ(machine->lastBG, 0);
  const Sprite only = machine->BG->sprite;
  // Long enough to pass two change times, at 180 and 360 s.
  Advance(400.0f, 0.5f);
  EXPECT_EQ(machine->BG->sprite, only);
}

TEST_F(MachineTest, TheRiskButtonOpensTheWildPanelAndHoldsAutomaticSpins) {
  ObjectRef panel, backdrop;
  Build("Game", 7, {}, [&](SlotMachine& m) {
    panel = GameObject::Create("RiskPanel");
    panel->AddComponent<Animator>();
    backdrop = GameObject::Create("RiskBackground");
    backdrop->SetActive(false);
    m.riskBackground = backdrop;
    // The panel the risk button opens is found through the bonus entry with the Wild role, so the
    // test's own panel is put there before start-up.
    for (SettingBonus& entry : m.payTable->settingBonus) {
      if (entry.tyleStyle == TyleStyle::Wild) entry.bonusObj = panel;
    }
  });
  SlotMachine& m = *machine;
  // A paid spin's win on show: two cherries on payline 0.
  const int grid[5][3] = {{1, 0, 3}, {4, 0, 4}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  // Grid rows 0 to 2 go to slots 2 to 4, the visible ones. Symbol 0 stands in the middle row of
  // columns 0 and 1, and column 2 ends the run.
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 3; ++r)
      m.lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(r + 2)]->SetTileType(grid[c][r]);
  }
  // The grid is evaluated without a spin, so the risk offer exists while totalSpin is still 0,
  // which the last check relies on.
  m.FindMatch(0, 2);
  ASSERT_TRUE(m.RiskOffered());
  m.isAuto = true;
  // A pending automatic spin, as auto mode would leave it. Opening the risk game has to cancel it,
  // or it would fire 5 s later behind the panel.
  m.autoSpinCorotine = m.StartTask(m.DelayAction(5.0f, [&m] { m.Spin(); }));
  m.OpenRiskGame();
  EXPECT_TRUE(m.inRisk);
  EXPECT_EQ(panel->GetComponent<Animator>()->TriggerCount("Show"), 1);
  EXPECT_EQ(m.mainGame->GetComponent<Animator>()->lastTrigger(), "Hide");
  EXPECT_TRUE(backdrop->activeSelf());
  EXPECT_FALSE(m.autoSpinCorotine);
  // Asks for a new automatic spin while the panel is open; the 6 s that follow outlast both this
  // request and the cancelled 5 s delay.
  m.AutoSpin();
  Advance(6.0f);
  EXPECT_EQ(m.totalSpin, 0) << "no automatic spin while the risk game is open";
}

TEST_F(MachineTest, ASpinGainsATenthOfTheStakeAsExperienceDoubledByABooster) {
  Build();
  SlotMachine& m = *machine;
  ASSERT_TRUE(Experience::Instance);
  const int32_t before = Experience::Instance->allEXP;
  m.Spin();
  // The stake is 450000, so the gain is 45000.
  EXPECT_EQ(Experience::Instance->allEXP - before, 45000);
  // The second press counts only after the first spin has given input back; before that it would
  // be ignored.
  ASSERT_TRUE(StepUntil([&] { return m.isInput; }, 60.0f));
  // Any time left on the booster doubles the gain; it is set right before the press so that it
  // cannot have run out.
  m.timeCounter = 60.0f;
  m.Spin();
  // Measured from the same starting figure, so it holds both gains: 45000 and the doubled 90000.
  EXPECT_EQ(Experience::Instance->allEXP - before, 45000 + 90000);
}

// --- wallet, bet and lines ---------------------------------------------------------------------

TEST_F(MachineTest, BetAndLineControls) {
  Build();
  struct Case {
    const char* name;
    double money;
    int betIndex, lanes;
    // A pointer to the button's method, so one loop can run all the operations through the same
    // checks.
    void (SlotMachine::*op)();
    int wantBetIndex, wantLanes;
  };
  // At 50000 a line, 120000 pays for two lines and 30000 for none. PlusBet falls back to rung 0
  // when the balance does not cover the stake: 400000 is less than 9 × 50000.
  const Case cases[] = {
      {"PlusBet wraps at rung 10", 1e12, 10, 9, &SlotMachine::PlusBet, 0, 9},
      {"PlusBet steps up", 1e12, 3, 9, &SlotMachine::PlusBet, 4, 9},
      {"PlusBet with the stake beyond the balance", 400000, 0, 9, &SlotMachine::PlusBet, 0, 9},
      {"PlusBet with the old stake unaffordable", 1000000, 2, 9, &SlotMachine::PlusBet, 0, 9},
      {"MinusBet wraps at rung 0", 1e12, 0, 9, &SlotMachine::MinusBet, 10, 9},
      {"MinusLine wraps at 2", 1e12, 0, 2, &SlotMachine::MinusLine, 0, 9},
      {"MinusLine steps down", 1e12, 0, 3, &SlotMachine::MinusLine, 0, 2},
      {"PlusLine wraps at 9", 1e12, 0, 9, &SlotMachine::PlusLine, 0, 1},
      {"AutoLine with 120000", 120000, 0, 9, &SlotMachine::AutoLine, 0, 2},
      {"AutoLine with 30000", 30000, 0, 9, &SlotMachine::AutoLine, 0, 0},
      {"AutoLine when affordable", 450000, 0, 9, &SlotMachine::AutoLine, 0, 9},
      {"AutoBet with 1000000", 1000000, 5, 9, &SlotMachine::AutoBet, 1, 9},
      {"AutoBet keeps rung 0 when even it is too much", 30000, 0, 9, &SlotMachine::AutoBet, 0, 9},
      {"AutoBet leaves an affordable top rung", 1e12, 10, 9, &SlotMachine::AutoBet, 10, 9},
  };
  SlotMachine& m = *machine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written straight to the fields, so each case starts from its exact figures whatever the
    // previous one left behind.
    m.money = c.money;
    m.betIndex = c.betIndex;
    m.lanes = c.lanes;
    m.SetLine();
    (m.*c.op)();
    EXPECT_EQ(m.betIndex, c.wantBetIndex);
    EXPECT_EQ(m.lanes, c.wantLanes);
    // The expected bet is read from the rung table by index, so the labels and totals are checked
    // against the rung the machine ended on.
    const double bet = static_cast<double>(PayData::betline[static_cast<size_t>(m.betIndex)]);
    EXPECT_EQ(m.bet, bet);
    // Also holds with no lines: AutoLine with 30000 leaves a total stake of 0.
    EXPECT_EQ(m.totalBet, bet * m.lanes);
    EXPECT_EQ(m.lineBetLabel->text, FormatNumber(bet));
    EXPECT_EQ(m.betLabel->text, FormatNumber(bet * m.lanes));
    EXPECT_EQ(m.lineLabel->text, FormatInt(m.lanes));
  }

  // During free spins the four buttons do nothing.
  m.money = 1e12;
  m.betIndex = 4;
  m.lanes = 5;
  m.SetLine();
  // A running series has to keep the bet and lines it was started with.
  m.totalFreeSpins = 3;
  for (auto op : {&SlotMachine::PlusBet, &SlotMachine::MinusBet, &SlotMachine::PlusLine, &SlotMachine::MinusLine}) {
    (m.*op)();
  }
  EXPECT_EQ(m.betIndex, 4);
  EXPECT_EQ(m.lanes, 5);
}

TEST_F(MachineTest, ABalanceOfAtMost50000OpensTheSpecialOffer) {
  Build();
  struct Case {
    double balance;
    int soffer;
    bool opens;
  };
  // The limit is inclusive and the direction does not matter: the second case is a rise from 40000
  // to 50000 and still opens the offer. A stored soffer of 1 keeps it shut.
  const Case cases[] = {{40000, 0, true}, {50000, 0, true}, {60000, 0, false}, {40000, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    Settings::Store().SetInt("soffer", c.soffer);
    // One scene serves all the cases, so the trigger count keeps growing and only its difference
    // belongs to this case.
    const int before = machine->specialOffer->TriggerCount("Open");
    machine->SetMoney(c.balance);
    EXPECT_EQ(machine->specialOffer->TriggerCount("Open") - before, c.opens ? 1 : 0);
  }
}

TEST_F(MachineTest, AGainShowsOneSecondLaterAndCountsUpOverThreeSeconds) {
  Build();
  SlotMachine& m = *machine;
  m.SetMoney(m.money + 1000, CreditKind::Line);
  EXPECT_EQ(Settings::Store().GetString("mm"), "6001000");  // stored at once
  EXPECT_EQ(m.stats.credits["line"], 1000);
  // Just short of the one second delay: the stored balance has changed but the label has not.
  Advance(0.95f);
  EXPECT_EQ(m.moneyLabel->text, "6,000,000");
  // Now 2.45 s after the gain, about half-way through the count-up that runs from 1 s to 4 s.
  Advance(1.5f);
  const std::string halfway = m.moneyLabel->text;
  EXPECT_NE(halfway, "6,000,000");
  EXPECT_NE(halfway, "6,001,000");
  Advance(1.6f);  // 4.05 s after the gain
  EXPECT_EQ(m.moneyLabel->text, "6,001,000");
}

TEST_F(MachineTest, ADropDuringACountUpShowsTheTrueBalance) {
  Build();
  SlotMachine& m = *machine;
  m.SetMoney(m.money + 1000000);
  // One second into the count-up, so the label is between the old and the new balance when the
  // stake is taken.
  Advance(2.0f);
  m.SetMoney(m.money - 450000, CreditKind::Stake);
  // 6,000,000 + 1,000,000 - 450,000, shown at once with no counting down.
  EXPECT_EQ(m.moneyLabel->text, "6,550,000");
  // Passes the time at which the interrupted count-up would have ended. Had it kept running, it
  // would have overwritten the label.
  Advance(3.0f);
  EXPECT_EQ(m.moneyLabel->text, "6,550,000");
  EXPECT_EQ(m.stats.stakes, 450000);
}

// --- spin cycle --------------------------------------------------------------------------------

// Landing times of the columns of one spin, from the spin's start.
// Column c lands 0.35 + 0.25 × c seconds after the press; an anticipation held on column c
// (wassc) delays it by c × 0.35 seconds more.
struct RollCase {
  const char* name;
  std::vector<int> extended;  // columns whose anticipation holds them back
  // Seconds from the press, one for each column.
  std::array<float, 5> landing;
};

class RollTiming : public MachineTest, public ::testing::WithParamInterface<RollCase> {
 protected:
  void SetUp() override {
    // Without scatters no anticipation can add steps on its own.
    Build("Game", 21, {}, [](SlotMachine& m) { SetRole(m, kScatter, TyleStyle::Normal); });
    // Entries are overwritten by each landing, so the array describes a single spin.
    machine->onColumnLanded.AddListener([this](int32_t c) { landed[static_cast<size_t>(c)] = Time::time() - start; });
  }
  float start = 0;
  // Zero means not landed yet; the wait below relies on it.
  std::array<float, 5> landed{};
};

TEST_P(RollTiming, ColumnsLandInOrderAtTheirSteps) {
  start = Time::time();
  machine->Spin();
  // Set after the press but before the first step, so the flags are in place before any column can
  // land.
  for (int c : GetParam().extended) machine->wassc[static_cast<size_t>(c)] = true;
  // Column 4 is the last to land in both cases, so its time being set means the other four are
  // known too.
  ASSERT_TRUE(StepUntil([&] { return landed[4] > 0; }, 10.0f));
  // A landing is noticed on a frame, so it may be up to one frame away from the exact time.
  for (size_t c = 0; c < 5; ++c) EXPECT_NEAR(landed[c], GetParam().landing[c], kFrame + 1e-4f) << c;
  // The last landing does not give input back by itself; the spin is still in progress at that
  // moment.
  EXPECT_FALSE(machine->isInput);
}

// Column 2 is held for 2 × 0.35 = 0.70 s and lands at 1.55, column 4 for 1.40 s and lands at 2.75.
// Holding one column does not delay the next: column 3 still lands at 1.10, before column 2.
INSTANTIATE_TEST_SUITE_P(
    Extensions, RollTiming,
    ::testing::Values(RollCase{"None", {}, {0.35f, 0.60f, 0.85f, 1.10f, 1.35f}},
                      RollCase{"Columns2And4", {2, 4}, {0.35f, 0.60f, 0.85f + 0.70f, 1.10f, 1.35f + 1.40f}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(MachineTest, ThePermissionProfileFollowsTheSpinCount) {
  Build();
  struct Case {
    int totalSpin;
    // Permissions a case does not name stay at their default, and the checks below compare them
    // too.
    SpinPermissions want;  // for v = 0.05
  };
  // The profile changes between 100 and 101 spins. A count of -1 has a profile of its own, which
  // is not the one for 0.
  const Case cases[] = {
      {-1, {.allowScatter = true}},
      {0, {.allowScatter = true, .allowBonus = true, .allowOther = true}},
      {100, {.allowScatter = true, .allowBonus = true, .allowOther = true}},
      {101, {.allowWild = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalSpin);
    // Sets the count in the session directly, so a profile for 101 spins needs no spins to be
    // played.
    machine->session().Adopt(machine->money, c.totalSpin);
    // The permission value first; 0.05 for every later draw too (every cell symbol 0).
    Random::Game() = Random::Scripted({});
    // More values than one decision needs, so the script does not run out half-way.
    for (int i = 0; i < 2000; ++i) Random::Game().Script({0.05});
    SpinOutcome outcome;
    // Decides the spin without starting the reels, so nothing has to be stepped between the cases.
    DecideSpin(machine->rules(), machine->CurrentState(), Random::Game(), outcome);
    const SpinPermissions& p = outcome.permissions;
    EXPECT_EQ(p.allowWild, c.want.allowWild);
    EXPECT_EQ(p.allowScatter, c.want.allowScatter);
    EXPECT_EQ(p.allowBonus, c.want.allowBonus);
    EXPECT_EQ(p.allowOther, c.want.allowOther);
    EXPECT_EQ(p.allow2Scatter, c.want.allow2Scatter);
    EXPECT_FALSE(p.allowWin);
  }
  // Takes the shared generator off the script, which may still hold unused values.
  Random::Game().Seed(1);
}

struct CountCase {
  int stored;
  int after;
};

class SpinCount : public MachineTest, public ::testing::WithParamInterface<CountCase> {};

// The draw sees the count before the spin; -1 stays -1.
TEST_P(SpinCount, IsCountedAfterTheDraw) {
  const CountCase c = GetParam();
  Build("Game", 9, [&](Settings& s) { s.SetInt("totalSpin", c.stored); });
  // Copied before the press, so the copy yields the same first draw as the spin will, without
  // taking anything from the shared generator. This works because the permissions are the first
  // thing a spin draws.
  Random copy = Random::Game();
  const SpinPermissions want = slots::RandomStateResult(c.stored, 0.0f, 0, copy);
  // A value no case stores. It cannot be -1, because that is a real count in the first case.
  int seen = -100;
  machine->onEvaluated.AddListener([&](const EvaluationRecord& r) { seen = r.totalSpin; });
  machine->Spin();
  EXPECT_EQ(machine->permissions.allowWin, want.allowWin);
  EXPECT_EQ(machine->permissions.allowScatter, want.allowScatter);
  EXPECT_EQ(machine->permissions.allowWild, want.allowWild);
  EXPECT_EQ(machine->permissions.allowBonus, want.allowBonus);
  EXPECT_EQ(machine->permissions.allowOther, want.allowOther);
  EXPECT_EQ(machine->permissions.allow2Scatter, want.allow2Scatter);
  EXPECT_EQ(machine->totalSpin, c.after);  // how it is stored is the session's (session_test)
  ASSERT_TRUE(StepUntil([&] { return seen != -100; }, 20.0f));
  // The record keeps the count the draw was made with: for a stored 41 it says 41 while the
  // machine already reads 42.
  EXPECT_EQ(seen, c.stored);
}

// The pair 100 and 101 sits on the profile's boundary: a spin counted before its draw would use
// the wrong profile there.
INSTANTIATE_TEST_SUITE_P(Stored, SpinCount,
                         ::testing::Values(CountCase{-1, -1}, CountCase{41, 42}, CountCase{100, 101},
                                           CountCase{101, 102}));

// Without a scatter role no spin awards free spins or pays the scatter prize by itself.
void NoScatter(SlotMachine& m) { SetRole(m, kScatter, TyleStyle::Normal); }

// The stake and every credit of a spin are committed at the press, in one save (session_test
// holds what is committed). The balance on show drops by the stake at the press; the credits
// show from the evaluation on. A free spin shows no stake.
TEST_F(MachineTest, TheStakeIsShownAtThePressAndTheCreditsAtTheEvaluation) {
  // Lives outside the build helper because the listeners of all three scenes write to it.
  std::vector<EvaluationRecord> records;
  // Builds a fresh machine each time, so the listener has to be attached again; a null series
  // leaves none stored and the first spin is a paid one.
  const auto build = [&](const char* series) {
    Build(
        "Game", 4,
        [&](Settings& s) {
          s.SetString("mm", "10000000");
          if (series) s.SetString("freeSeries", series);
        },
        NoScatter);
    records.clear();
    machine->onEvaluated.AddListener([&](const EvaluationRecord& r) { records.push_back(r); });
  };
  build(nullptr);
  SlotMachine& paid = *machine;
  paid.Spin();
  EXPECT_EQ(paid.moneyLabel->text, "9,550,000") << "the committed stake is shown at the press";
  // The figure behind the label is checked too: credits are committed by now but must not show
  // yet, as they would give the result away.
  EXPECT_EQ(paid.shownMoney, 10000000 - 450000) << "no credit is shown before the reels stop";
  ASSERT_TRUE(StepUntil([&] { return records.size() == 1; }, 20.0f));
  EXPECT_EQ(records[0].stake, 450000);
  EXPECT_FALSE(records[0].usedFreeSpin);
  // The evaluation adds the line win only; the outcome was already decided at the press, so it can
  // be read here.
  EXPECT_EQ(paid.shownMoney, 10000000 - 450000 + paid.outcome().eval.lineWin);

  // A free spin of a stored series: nothing charged, one spin used, played at once.
  build(R"({"machine": "game", "left": 3, "symbol": -1, "bet": 0, "lanes": 9})");
  SlotMachine& played = *machine;
  EXPECT_EQ(played.totalFreeSpins, 3);
  // No press is made: the stored series starts its next spin by itself, and input going off shows
  // that it has begun.
  ASSERT_TRUE(StepUntil([&] { return !played.isInput; }, 5.0f));
  EXPECT_EQ(played.moneyLabel->text, "10,000,000") << "a free spin takes no stake";
  ASSERT_TRUE(StepUntil([&] { return records.size() == 1; }, 20.0f));
  EXPECT_EQ(records[0].stake, 0);
  EXPECT_TRUE(records[0].usedFreeSpin);
  EXPECT_EQ(records[0].freeSpinsLeft, played.totalFreeSpins);
  // One of the three spins is used, which leaves two; the bound is a minimum and would also admit
  // added spins.
  EXPECT_GE(played.totalFreeSpins, 2);

  // The last free spin closes the display and asks for the series total.
  build(R"({"machine": "game", "left": 1, "symbol": -1, "bet": 0, "lanes": 9})");
  ASSERT_TRUE(StepUntil([&] { return records.size() == 1; }, 20.0f));
  EXPECT_EQ(machine->totalFreeSpins, 0);
  EXPECT_TRUE(machine->showTotalWin);
  EXPECT_EQ(machine->freeSpinsObject->GetComponent<Animator>()->lastTrigger(), "Close");
}

TEST_F(MachineTest, SpinChecksTheBalanceAndIgnoresASecondTap) {
  struct Case {
    const char* balance;
    bool spins;
    int lanesAfter;
  };
  // The exact stake is enough. One credit less drops a line, since 8 × 50000 = 400000 is
  // affordable, and 30000 does not cover even one line, so no spin starts.
  const Case cases[] = {{"450000", true, 9}, {"449999", true, 8}, {"30000", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    Build("Game", 2, [&](Settings& s) {
      s.SetString("mm", c.balance);
      s.SetInt("totalSpin", 0);
    });
    // With no series left, the spin has to be paid for, which the balance cases depend on.
    EXPECT_EQ(machine->series().left, 0);
    machine->Spin();
    // Input goes off if and only if a spin started.
    EXPECT_EQ(machine->isInput, !c.spins);
    EXPECT_EQ(machine->totalSpin, c.spins ? 1 : 0);
    EXPECT_EQ(machine->lanes, c.lanesAfter);
    EXPECT_EQ(machine->betIndex, 0);
    if (c.spins) {
      machine->Spin();  // the reels already roll
      EXPECT_EQ(machine->totalSpin, 1);
      machine->isInput = true;  // as an automatic spin's step gives input back by itself
      machine->Spin();
      // The flag alone must not be enough to start a spin, or a stake would be taken while the
      // reels are still rolling.
      EXPECT_EQ(machine->totalSpin, 1) << "one spin at a time";
    }
  }
}

TEST_F(MachineTest, HoldingTheSpinButtonForTwoSecondsSwitchesAutoModeOn) {
  // Free spins would start by themselves and disturb the counts below.
  Build("Game", 7, {}, NoScatter);
  SlotMachine& m = *machine;
  Ref<Button> spin = m.butSpin->GetComponent<Button>();

  // A short press is a tap.
  spin->Press();
  // Half of the two seconds a hold needs, so releasing here has to drop the pending switch to auto
  // mode.
  Advance(1.0f);
  spin->Release();
  EXPECT_FALSE(m.isAuto);
  // Press and Release only drive the hold timer; the tap itself is this separate click.
  spin->Click();
  EXPECT_FALSE(m.isInput);  // DoSpin started a spin
  ASSERT_TRUE(StepUntil([&] { return m.isInput; }, 30.0f));
  EXPECT_FALSE(m.isAuto);
  ASSERT_TRUE(StepUntil([&] { return !m.autoSpinCorotine.Running(); }, 30.0f));  // the tap's continuation
  Advance(3.0f);
  EXPECT_TRUE(m.isInput) << "no automatic spin after a tap";

  // A long press switches auto mode on and spins; releasing changes nothing.
  const int spins = m.totalSpin;
  spin->Press();
  // 1.9 s and then 0.2 s more put the two checks on either side of the two second mark.
  Advance(1.9f);
  EXPECT_FALSE(m.isAuto);
  Advance(0.2f);
  EXPECT_TRUE(m.isAuto);
  EXPECT_FALSE(m.butSpin->activeSelf());
  EXPECT_TRUE(m.butAutoSpin->activeSelf());
  // The spin starts when the hold completes, while the button is still down.
  EXPECT_EQ(m.totalSpin, spins + 1);
  spin->Release();
  EXPECT_TRUE(m.isAuto);

  // Auto mode goes on by itself, and the stop button ends it.
  ASSERT_TRUE(StepUntil([&] { return m.totalSpin >= spins + 2; }, 60.0f));
  // May come while a spin is rolling. That spin was counted at its press, so finishing it does not
  // change the total.
  m.butAutoSpin->GetComponent<Button>()->Click();
  EXPECT_FALSE(m.isAuto);
  EXPECT_TRUE(m.butSpin->activeSelf());
  EXPECT_FALSE(m.butAutoSpin->activeSelf());
  const int stoppedAt = m.totalSpin;
  // Much longer than a spin and its pause, so an automatic spin left pending would show in the
  // count.
  Advance(30.0f, 0.05f);
  EXPECT_EQ(m.totalSpin, stoppedAt);
}

TEST_F(MachineTest, TheSpinButtonIsOffWhileRollingInAutoModeAndDuringABonusOpening) {
  Build();
  SlotMachine& m = *machine;
  Ref<Button> spin = m.butSpin->GetComponent<Button>();
  // The button's state is brought up to date once a frame, so each change below needs a step
  // before it is checked.
  Step();
  EXPECT_TRUE(spin->interactable);
  m.Spin();
  Step();
  EXPECT_FALSE(spin->interactable);
  ASSERT_TRUE(StepUntil([&] { return m.isInput; }, 30.0f));
  Step();
  EXPECT_TRUE(spin->interactable);
  // Set by hand, as waiting for a real bonus would depend on the draws; input is on, so only this
  // flag can switch the button off.
  m.inBonus = true;
  Step();
  EXPECT_FALSE(spin->interactable);
  m.inBonus = false;
  // The bonus flag is cleared first, so auto mode is the only reason left.
  m.isAuto = true;
  Step();
  EXPECT_FALSE(spin->interactable);
}

// --- reel cells and columns ----------------------------------------------------------------------

TEST_F(MachineTest, ARollStepRecyclesSlotZeroToSlotSix) {
  Build();
  Line& line = *machine->lineList[2];
  // A copy of the references in their old order; the cells themselves are reused and not created
  // anew.
  const std::vector<Ref<Tile>> before = line.items;
  line.RollCells(true);
  // Each cell moves down one slot: what was in slot 1 is now in slot 0.
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(line.items[k], before[k + 1]);
  EXPECT_EQ(line.items[6], before[0]);
  EXPECT_NEAR(line.items[6]->transform().localPosition().z, 7 * 1.4f, 1e-5f);  // slides in from beyond
  // Enough time for the slide to end, so every cell, the recycled one included, must rest on its
  // own slot.
  Advance(0.2f);
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(line.items[k]->transform().localPosition().z, k * 1.4f, 1e-4f) << k;
}

// While the reels roll, every cell stays one pitch from the next one in slot order, at every
// frame: the recycled cell used to be put at slot 7 while the strip lagged behind its slots, so
// it landed on top of its neighbour (and a still running move of its own pulled it back down).
TEST_F(MachineTest, RollingCellsStayOnePitchApartAtEveryFrame) {
  Build("Game", 9, [](Settings& s) { s.SetString("mm", "100000000000"); });
  SlotMachine& m = *machine;
  const float pitch = m.lineList[0]->items[0]->height;
  float worst = 0.0f;
  int frames = 0;
  auto check = [&] {
    for (const Ref<Line>& line : m.lineList) {
      for (size_t k = 0; k + 1 < line->items.size(); ++k) {
        // Kept signed, so two cells that changed places would show as a large error and not as a
        // correct distance.
        const float gap =
            line->items[k + 1]->transform().localPosition().z - line->items[k]->transform().localPosition().z;
        worst = std::max(worst, std::fabs(gap - pitch));
      }
    }
    ++frames;
  };
  for (int spin = 0; spin < 4; ++spin) {
    m.Spin();
    // Without a started spin the wait would end at once and measure almost nothing.
    ASSERT_FALSE(m.isInput);
    ASSERT_TRUE(StepUntil(
        [&] {
          // Measured inside the condition, so the positions are looked at throughout the spin and
          // not just at its end.
          check();
          return m.isInput;
        },
        30.0f));
  }
  // Guards against a pass on too few samples.
  EXPECT_GT(frames, 200);
  // A thousandth of the pitch, 0.0014 for cells 1.4 high, leaves room for rounding only.
  EXPECT_LT(worst, 1e-3f * pitch) << "a gap strayed from one pitch by " << worst;
}

// The window shows the three visible rows of every column and nothing of the slots beyond
// them (the front end cuts what the cells draw at this box).
TEST_F(MachineTest, EveryCellIsClippedToTheThreeVisibleRows) {
  Build();
  SlotMachine& m = *machine;
  const float pitch = m.cellSize.y;
  for (const Ref<Line>& line : m.lineList) {
    SCOPED_TRACE(line->idx);
    // The clip box is in world space, so the slots are worked out from the column's world
    // position.
    const glm::vec3 column = line->transform().position();
    for (const Ref<Tile>& tile : line->items) {
      const std::optional<WorldBox> clip = WorldClipOf(tile->gameObject());
      // Checked before the box is read, as a cell without a clip would leave nothing to compare.
      ASSERT_TRUE(clip.has_value());
      // Rows 0..2 are slots 2..4: their centres lie inside, the neighbours' centres and the
      // halfway marks to them outside.
      for (int slot = 0; slot < 7; ++slot) {
        // The centre of the slot; with a pitch of 1.4, slot 2 is 2.8 from the column.
        const float z = column.z + static_cast<float>(slot) * pitch;
        const bool visible = slot >= 2 && slot <= 4;
        EXPECT_EQ(z > clip->min.z && z < clip->max.z, visible) << slot;
      }
      // Each edge has to stay short of the halfway mark to the hidden neighbour, 1.5 and 4.5
      // pitches from the column, so the box is slightly less than three pitches high.
      EXPECT_GT(clip->min.z, column.z + 1.5f * pitch);
      EXPECT_LT(clip->max.z, column.z + 4.5f * pitch);
      EXPECT_NEAR(clip->max.z - clip->min.z, 3.0f * pitch, 0.1f * pitch);
      // Across: the whole window of five columns, so a marker's effect may reach a neighbour.
      EXPECT_NEAR(clip->min.x, m.lineList[0]->transform().position().x - 0.5f * m.cellSize.x, 1e-4f);
      EXPECT_NEAR(clip->max.x, m.lineList[4]->transform().position().x + 0.5f * m.cellSize.x, 1e-4f);
    }
  }
  EXPECT_FALSE(WorldClipOf(*m.object()).has_value()) << "the machine itself (the winning lines) is not cut";
}

TEST_F(MachineTest, TheFirstAndLastReelsNeverRollTheLastSymbol) {
  Build();
  const int last = machine->totalSymbols - 1;
  std::array<std::set<int>, 5> seen;
  // Many steps, because the middle reels have to draw the last symbol at least once for the
  // comparison to mean anything.
  for (int step = 0; step < 400; ++step) {
    for (int c = 0; c < 5; ++c) {
      Line& line = *machine->lineList[static_cast<size_t>(c)];
      line.RollCells(true);
      // The recycled cell arrives in slot 6 with its new symbol, so reading that slot after each
      // step collects everything the reel rolls.
      seen[static_cast<size_t>(c)].insert(line.items[6]->GetTileType());
    }
  }
  EXPECT_FALSE(seen[0].count(last));
  EXPECT_FALSE(seen[4].count(last));
  // Shows that the symbol is drawn at all; otherwise its absence from the outer reels would prove
  // nothing.
  for (int c = 1; c < 4; ++c) EXPECT_TRUE(seen[static_cast<size_t>(c)].count(last)) << c;
}

TEST_F(MachineTest, ALandingOvershootsTowardsSlotZeroAndSettles) {
  Build();
  Tile& tile = *machine->lineList[0]->items[4];
  // Moves the cell one slot down, from 5.6 to 4.2.
  tile.TweenMoveTo(3, false);
  float lowest = 100;
  // The lowest point is passed between frames of the move, so it is tracked frame by frame and not
  // read at the end.
  for (int f = 0; f < 18; ++f) {
    Step();
    lowest = std::min(lowest, tile.transform().localPosition().z);
  }
  // 0.56 below the target of 4.2, which is 0.4 of a pitch.
  EXPECT_NEAR(lowest, 3.64f, 1e-3f);
  EXPECT_NEAR(tile.transform().localPosition().z, 4.2f, 1e-5f);
}

TEST_F(MachineTest, AMarkerStaysOnUntilItsLatestTimeRunsOut) {
  Build();
  Tile& tile = *machine->lineList[1]->items[3];
  Transform& shape = tile.shapeRenderer->transform();
  const glm::vec3 built = shape.localScale();
  shape.SetLocalScale(built * 1.3f);  // as a win pop would leave it
  tile.ShowChoice(5.0f);
  // Showing the marker also undoes the enlarged scale, so the symbol has its built size when it
  // comes back.
  EXPECT_EQ(shape.localScale(), built);
  EXPECT_TRUE(tile.choideRenderer->activeSelf());
  // The marker replaces the symbol while it shows; the two are not visible together.
  EXPECT_FALSE(tile.shapeRenderer->gameObject().activeSelf());
  Advance(2.0f);
  // Asked for again at 2 s, so the end moves from 5 s to 7 s.
  tile.ShowChoice(5.0f);
  // At 6.9 s the first request has long run out and must not have switched the marker off.
  Advance(4.9f);
  EXPECT_TRUE(tile.choideRenderer->activeSelf());
  // At 7.1 s the second request is over too, and the symbol returns.
  Advance(0.2f);
  EXPECT_FALSE(tile.choideRenderer->activeSelf());
  EXPECT_TRUE(tile.shapeRenderer->gameObject().activeSelf());
}

TEST_F(MachineTest, AWildsMarkerDrawsAboveItsNeighbours) {
  Build();
  Tile& tile = *machine->lineList[1]->items[3];
  const Ref<SpriteRenderer> marker = tile.choideRenderer->GetComponent<SpriteRenderer>();
  tile.SetTileType(kWild);
  EXPECT_EQ(marker->sortingOrder, 1);
  EXPECT_EQ(tile.shapeRenderer->sprite, machine->payTable->settingPays[kWild].sprite);
  // Cells are reused for other symbols, so the raised order has to be taken back when a wild gives
  // way.
  tile.SetTileType(0);
  EXPECT_EQ(marker->sortingOrder, 0);
  // Symbol 0 from the line before has to survive, as -1 is no index into the pay table.
  tile.SetTileType(-1);  // ignored
  EXPECT_EQ(tile.GetTileType(), 0);
}

}  // namespace
}  // namespace slots
