// The risk card game in a machine scene: when the risk button shows, the money of each deal
// (committed at the bet, before the card turns), collecting, losing, the automatic collect and
// the history row, and a game cut off with a pending amount; the screen's layout and the cards'
// pips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <limits>
#include <span>

#include "base/format.h"
#include "bonus/poker_controller.h"
#include "platform/data_dir.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "scenes/machine_fixture.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::Box;
using test::BoxOf;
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
  EXPECT_EQ(machine->noticeLabel->text, "RISK GAME: YOU TAKE " + FormatNumber(2 * w));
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
  EXPECT_TRUE(machine->NoticeShowing()) << "a lost gamble closes with a word";
  EXPECT_EQ(machine->noticeLabel->text, "RISK GAME LOST: THE CARD WAS AGAINST YOU");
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

// Everything stays inside the board's rim, and the card being dealt never covers the title,
// the stake, the hint or the buttons on its way to the row.
TEST_F(RiskGame, TheDealtCardAndTheTextsKeepTheirOwnPlaces) {
  WinASpin();
  OpenRisk();
  const ObjectRef panel = poker->object();
  const Box inside = BoxOf(panel->Find("Board"), 20.0f);  // the gold rim
  std::vector<ObjectRef> parts = {panel->Find("Title"), panel->Find("Stake"), panel->Find("Hint"),
                                  panel->Find("Collect")};
  for (const ObjectRef& bet : panel->Find("Bets")->children()) parts.push_back(bet);
  std::vector<ObjectRef> all = parts;
  all.push_back(panel->Find("Deck"));
  for (const ObjectRef& slot : panel->Find("History")->children()) {
    all.push_back(slot);
    EXPECT_FALSE(BoxOf(slot).Meets(BoxOf(panel->Find("Title")))) << slot->name();
  }
  for (const ObjectRef& part : all) {
    ASSERT_TRUE(part);
    EXPECT_TRUE(inside.Holds(BoxOf(part))) << part->name();
  }
  Random::Game().Script({static_cast<double>(CardOf(PokerType::Hearts))});
  ASSERT_TRUE(panel->Find("Bets/red")->GetComponent<Button>()->Click());
  ASSERT_TRUE(poker->curP);
  const ObjectRef dealt = poker->curP;
  float largest = 0;
  while (poker->dealing()) {
    const Box card = BoxOf(dealt);
    largest = std::max(largest, card.hi.y - card.lo.y);
    for (const ObjectRef& part : parts) EXPECT_FALSE(card.Meets(BoxOf(part))) << part->name();
    Step(0.05f);
  }
  EXPECT_GT(largest, BoxOf(panel->Find("Deck")).hi.y - BoxOf(panel->Find("Deck")).lo.y) << "it grew in the middle";
}

// Every number card's pips stand apart from each other and from the corner indexes: the ink
// inside the card's edge falls into one patch per pip and per corner mark.
TEST(RiskCards, EachPipAndCornerMarkStandsApart) {
  const char* const suits[] = {"Diamonds", "Hearts", "Spade", "Clubs"};
  for (const char* suit : suits) {
    for (int rank = 2; rank <= 10; ++rank) {
      const std::string name = std::string("Cards/") + suit + "_" + std::to_string(rank) + ".png";
      const std::string bytes = test::ReadFile(resources::AssetRoot() / name);
      const PictureResult decoded =
          DecodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error;
      const Picture& card = decoded.picture;
      const int x0 = 6, y0 = 6, x1 = card.width - 6, y1 = card.height - 7;  // inside the edge
      auto ink = [&card](int x, int y) {
        const uint8_t* p = card.at(x, y);
        return p[3] > 128 && std::min({p[0], p[1], p[2]}) < 190;  // not the card's pale paper
      };
      std::vector<uint8_t> seen(static_cast<size_t>(card.width * card.height), 0);
      int patches = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (seen[static_cast<size_t>(y * card.width + x)] || !ink(x, y)) continue;
          ++patches;
          std::vector<std::pair<int, int>> todo = {{x, y}};
          seen[static_cast<size_t>(y * card.width + x)] = 1;
          while (!todo.empty()) {
            const auto [px, py] = todo.back();
            todo.pop_back();
            for (const auto& [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
              if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
              uint8_t& mark = seen[static_cast<size_t>(ny * card.width + nx)];
              if (mark || !ink(nx, ny)) continue;
              mark = 1;
              todo.push_back({nx, ny});
            }
          }
        }
      }
      const int cornerMarks = 2 * (rank == 10 ? 3 : 2);  // the rank's figures and a pip, twice
      EXPECT_EQ(patches, rank + cornerMarks) << name;
    }
  }
}

// The suit bets' pips sit inside the white disc of their buttons: its rim stays white all round.
TEST(RiskCards, TheSuitButtonsHoldTheirPips) {
  for (const char* suit : {"diamonds", "hearts", "spade", "clubs"}) {
    const std::string name = std::string("ui/btn_") + suit + ".png";
    const std::string bytes = test::ReadFile(resources::AssetRoot() / name);
    const PictureResult decoded =
        DecodePicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(decoded.ok()) << name;
    const Picture& button = decoded.picture;
    const float mid = static_cast<float>(button.width) * 0.5f, rim = static_cast<float>(button.width) * 0.3f - 1.5f;
    int inked = 0;
    for (int i = 0; i < 72; ++i) {
      const float a = static_cast<float>(i) * 6.2831853f / 72.0f;
      const uint8_t* p =
          button.at(static_cast<int>(mid + rim * std::cos(a)), static_cast<int>(mid + rim * std::sin(a)));
      if (std::min({p[0], p[1], p[2]}) < 200) ++inked;
    }
    EXPECT_EQ(inked, 0) << name;
  }
}

}  // namespace
}  // namespace slots
