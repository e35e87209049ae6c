// The risk card game in a machine scene: when the risk button shows, the money of each deal
// (committed at the bet, before the card turns), collecting, losing, the automatic collect and
// the history row, and a game cut off with a pending amount.
#include <gtest/gtest.h>

#include "base/format.h"
#include "bonus/poker_controller.h"
#include "platform/data_dir.h"
#include "scenes/machine_fixture.h"

namespace slots {
namespace {

using test::MachineTest;

using Grid = std::array<std::array<int, 3>, 5>;  // [column][row]
constexpr Grid kNoWin = {{{1, 2, 3}, {4, 5, 4}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
constexpr int kScatter = 6;

Grid LineWin() {
  Grid g = kNoWin;
  g[0][1] = g[1][1] = 0;  // two cherries on payline 0
  return g;
}

double StoredMoney() {
  Settings onDisk(DataPath("settings.json"));
  return std::stod(onDisk.GetString("mm", "nan"));
}

bool StoredPending() { return Settings(DataPath("settings.json")).HasKey("riskGame"); }

class RiskGame : public MachineTest {
 protected:
  void SetUp() override {
    Build("Game", 5, [](Settings& s) { s.SetString("mm", "10000000"); });
    poker = machine->payTable->settingBonus[0].bonusObj->GetComponent<PokerController>();
    ASSERT_TRUE(poker);
    ASSERT_EQ(poker->pokers.size(), 52u);
  }
  void Show(const Grid& grid) {
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 3; ++r) Cell(c, r)->SetTileType(grid[static_cast<size_t>(c)][static_cast<size_t>(r)]);
    }
  }
  // A paid spin with a line win, shown; returns the win.
  double WinASpin() {
    Show(LineWin());
    machine->FindMatch(0, 2);
    Step();
    return machine->lastWin;
  }
  bool RiskButtonShows() const { return machine->butRisk->activeInHierarchy(); }
  void OpenRisk() {
    ASSERT_TRUE(RiskButtonShows());
    ASSERT_TRUE(machine->butRisk->GetComponent<Button>()->Click());
    ASSERT_TRUE(machine->inRisk);
  }
  // The deck index of the first card of this suit.
  int32_t CardOf(PokerType suit) const {
    for (size_t i = 0; i < poker->pokers.size(); ++i) {
      if (poker->pokers[i].pokerType == suit) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // Places the bet through its button on a card of `suit` and plays the deal to its end.
  void Deal(const std::string& bet, PokerType suit, bool playOut = true) {
    Random::Game().Script({static_cast<double>(CardOf(suit))});
    ASSERT_TRUE(poker->object()->Find("Bets/" + bet)->GetComponent<Button>()->Click());
    if (playOut) {
      ASSERT_TRUE(StepUntil([&] { return !poker->dealing(); }, 5.0f));
    }
  }
  Button& Collect() { return *poker->collect; }

  Ref<PokerController> poker;
};

TEST_F(RiskGame, DeckIsReadFromTheCardNames) {
  int32_t bySuit[4] = {};
  for (const Poker& p : poker->pokers) {
    ++bySuit[static_cast<int>(p.pokerType)];
    EXPECT_EQ(p.sprite.name().find("FaceDown"), std::string::npos);
  }
  for (int n : bySuit) EXPECT_EQ(n, 13);
  EXPECT_EQ(poker->faceDown.name(), "FaceDown");
}

TEST_F(RiskGame, ARightColourDoublesAndTheCollectCreditsIt) {
  const double start = machine->money;
  const double w = WinASpin();
  ASSERT_GT(w, 0);
  EXPECT_EQ(machine->money, start - machine->totalBet + w);
  OpenRisk();
  const double before = machine->money;
  Deal("red", PokerType::Hearts, false);
  EXPECT_FALSE(Collect().interactable);  // no collect while the card is dealt
  EXPECT_FALSE(Collect().Click());
  EXPECT_TRUE(StoredPending());  // the pending 2 W is kept from the bet on
  ASSERT_TRUE(StepUntil([&] { return !poker->dealing(); }, 5.0f));
  EXPECT_EQ(poker->lastWin, 2 * w);
  EXPECT_EQ(machine->money, before);  // nothing credited before the collect
  ASSERT_TRUE(Collect().Click());
  EXPECT_EQ(machine->money, before + 2 * w);
  EXPECT_EQ(StoredMoney(), before + 2 * w);
  EXPECT_FALSE(StoredPending());
  EXPECT_EQ(machine->winLabel->text, FormatNumber(2 * w));
  EXPECT_FALSE(machine->inRisk);
  Step();
  EXPECT_FALSE(RiskButtonShows());  // one gamble per win
}

TEST_F(RiskGame, AWrongGuessTakesTheWinBackBeforeTheCardTurns) {
  const double w = WinASpin();
  OpenRisk();
  const double before = machine->money;
  Deal("red", PokerType::Hearts);
  Deal("clubs", PokerType::Clubs);
  EXPECT_EQ(poker->lastWin, 8 * w);
  Deal("black", PokerType::Diamonds, false);
  EXPECT_EQ(StoredMoney(), before - w);  // committed at the bet
  EXPECT_FALSE(StoredPending());
  ASSERT_TRUE(StepUntil([&] { return !machine->inRisk; }, 5.0f));
  EXPECT_EQ(machine->money, before - w);
  EXPECT_EQ(machine->winLabel->text, "0");
  EXPECT_FALSE(poker->open());
}

TEST_F(RiskGame, TheSixthWinCollectsByItselfAndTheRowKeepsFiveCards) {
  const double w = WinASpin();
  OpenRisk();
  const double before = machine->money;
  for (int i = 0; i < 5; ++i) Deal("red", PokerType::Diamonds);
  EXPECT_EQ(poker->cards.size(), 5u);
  const ObjectRef first = poker->cards.front();
  Deal("diamonds", PokerType::Diamonds, false);
  EXPECT_EQ(StoredMoney(), before + w * 32 * 4);
  ASSERT_TRUE(StepUntil([&] { return !poker->dealing(); }, 5.0f));
  EXPECT_FALSE(machine->inRisk);
  EXPECT_EQ(machine->money, before + w * 128);
  EXPECT_EQ(poker->cards.size(), 5u);
  EXPECT_TRUE(first);  // pushed out, destroyed a second later
  Advance(1.1f);
  EXPECT_FALSE(first);
}

TEST_F(RiskGame, TheButtonShowsOnlyAfterAPaidWinOnShow) {
  Show(kNoWin);
  machine->FindMatch(0, 2);
  Step();
  EXPECT_FALSE(RiskButtonShows());  // no win

  WinASpin();
  EXPECT_TRUE(RiskButtonShows());
  const int64_t evaluations = machine->stats.evaluations;
  machine->isInput = true;
  machine->Spin();
  Step();
  EXPECT_FALSE(RiskButtonShows());  // the reels roll
  ASSERT_TRUE(StepUntil([&] { return machine->stats.evaluations > evaluations && machine->isInput; }, 30.0f));

  Grid freeSpins = LineWin();
  freeSpins[2][0] = freeSpins[3][0] = freeSpins[4][0] = kScatter;
  Show(freeSpins);
  machine->FindMatch(0, 2);
  Step();
  EXPECT_GT(machine->lastWin, 0);
  EXPECT_FALSE(RiskButtonShows());  // a series starts: the win is not gambled
}

TEST_F(RiskGame, AGameCutOffIsCollectedAtTheNextStart) {
  const double w = WinASpin();
  OpenRisk();
  const double before = machine->money;
  Deal("red", PokerType::Hearts);
  // The scene ends without a collect (left or killed); the next start collects 2 W.
  const std::string pending = Settings::Store().GetString("riskGame", "");
  ASSERT_FALSE(pending.empty());
  Build("Game", 5, [&](Settings& s) { s.SetString("riskGame", pending); });
  EXPECT_EQ(machine->money, before + 2 * w);
  EXPECT_EQ(StoredMoney(), before + 2 * w);
  EXPECT_FALSE(StoredPending());
}

}  // namespace
}  // namespace slots
