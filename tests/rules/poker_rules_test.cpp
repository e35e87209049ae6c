// The risk card game's rules: bets against suits, suits read from picture names, and the money
// of a game deal by deal (scripted card draws).
#include <gtest/gtest.h>

#include <vector>

#include "rules/poker_rules.h"

namespace slots {
namespace {

using P = PokerType;

TEST(PokerRules, BetTableAgainstEverySuit) {
  struct Case {
    const char* bet;
    int32_t onDiamonds, onHearts, onSpade, onClubs;
  };
  const Case cases[] = {
      {"red", 2, 2, 0, 0},     {"black", 0, 0, 2, 2}, {"diamonds", 4, 0, 0, 0},
      {"hearts", 0, 4, 0, 0},  {"spade", 0, 0, 4, 0}, {"clubs", 0, 0, 0, 4},
      {"Red", -1, -1, -1, -1}, {"", -1, -1, -1, -1},  {"spades", -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bet);
    EXPECT_EQ(BetMultiplier(c.bet, P::Diamonds), c.onDiamonds);
    EXPECT_EQ(BetMultiplier(c.bet, P::Hearts), c.onHearts);
    EXPECT_EQ(BetMultiplier(c.bet, P::Spade), c.onSpade);
    EXPECT_EQ(BetMultiplier(c.bet, P::Clubs), c.onClubs);
  }
}

TEST(PokerRules, SuitFromNameTheLastWordFoundWins) {
  EXPECT_EQ(PokerTypeFromName("Hearts_A"), P::Hearts);
  EXPECT_EQ(PokerTypeFromName("Spade_10"), P::Spade);
  EXPECT_EQ(PokerTypeFromName("Clubs_K"), P::Clubs);
  EXPECT_EQ(PokerTypeFromName("Diamonds_2"), P::Diamonds);
  EXPECT_EQ(PokerTypeFromName("Hearts_and_Clubs"), P::Clubs);  // tested in order: Clubs comes last
  EXPECT_EQ(PokerTypeFromName("Clubs_and_Hearts"), P::Clubs);
  EXPECT_EQ(PokerTypeFromName("Joker"), P::Diamonds);
}

// A deck whose card i is deck[i]; the script picks the card of each deal.
const std::vector<P> kDeck = {P::Diamonds, P::Hearts, P::Spade, P::Clubs};

TEST(PokerRules, MoneyFlowOfAGame) {
  // W 1,000; "red" on Hearts: pending 2,000, nothing credited yet.
  Random random = Random::Scripted({1, 3, 2});
  RiskState s{1000, 0, 0};
  RiskDeal d = DecideRiskDeal(s, "red", kDeck, random);
  EXPECT_EQ(d.card, 1);
  EXPECT_EQ(d.multiplier, 2);
  EXPECT_FALSE(d.closes);
  EXPECT_EQ(d.balanceChange, 0);
  EXPECT_EQ(d.after.lastWin, 2000);
  EXPECT_EQ(d.after.riskTimes, 1);
  EXPECT_EQ(RiskCollectCredit(d.after), 2000);  // a collect now: +2,000 on top of W

  // "clubs" right: 8,000 pending; then "black" wrong: W taken back, the game ends at 0.
  d = DecideRiskDeal(d.after, "clubs", kDeck, random);
  EXPECT_EQ(d.after.lastWin, 8000);
  d = DecideRiskDeal(d.after, "red", kDeck, random);  // Spade
  EXPECT_EQ(d.multiplier, 0);
  EXPECT_TRUE(d.closes);
  EXPECT_EQ(d.balanceChange, -1000);
  EXPECT_EQ(d.shownWin, 0);
  EXPECT_EQ(d.after.lastWin, 0);
  EXPECT_EQ(d.after.riskTimes, 0);
}

TEST(PokerRules, SixthWinningBetCollectsByItself) {
  Random random = Random::Scripted({0, 0, 0, 0, 0, 0});
  RiskState s{500, 0, 0};
  double expected = 500;
  for (int i = 1; i <= 6; ++i) {
    const RiskDeal d = DecideRiskDeal(s, i % 2 ? "diamonds" : "red", kDeck, random);
    expected *= i % 2 ? 4 : 2;
    if (i < 6) {
      EXPECT_FALSE(d.closes) << i;
      EXPECT_EQ(d.after.lastWin, expected) << i;
    } else {
      EXPECT_TRUE(d.closes);
      EXPECT_EQ(d.balanceChange, expected);  // 500 × 4 × 2 × 4 × 2 × 4 × 2
      EXPECT_EQ(d.shownWin, expected);
      EXPECT_EQ(d.after.riskTimes, 0);
    }
    s = d.after;
  }
}

TEST(PokerRules, EmptyDeckAndUnknownBetsChangeNoMoney) {
  Random random = Random::Scripted({2});
  const RiskState s{1000, 4000, 2};
  const RiskDeal empty = DecideRiskDeal(s, "red", {}, random);
  EXPECT_EQ(empty.card, -1);
  EXPECT_EQ(empty.after.riskTimes, 2);
  EXPECT_EQ(random.ScriptLeft(), 1u);  // nothing was drawn

  const RiskDeal odd = DecideRiskDeal(s, "purple", kDeck, random);
  EXPECT_EQ(odd.card, 2);
  EXPECT_EQ(odd.multiplier, -1);
  EXPECT_FALSE(odd.closes);
  EXPECT_EQ(odd.balanceChange, 0);
  EXPECT_EQ(odd.after.lastWin, 4000);
  EXPECT_EQ(odd.after.riskTimes, 3);  // it still counts as a bet
}

TEST(PokerRules, ColourBetsReturnHalfTheStakeOnAverage) {
  // Over a seeded run on a 52-card deck, one "red" bet per game then a collect: +2W or -W.
  std::vector<P> deck;
  for (int s = 0; s < 4; ++s)
    for (int r = 0; r < 13; ++r) deck.push_back(static_cast<P>(s));
  Random random(99);
  double net = 0;
  const int games = 20000;
  for (int i = 0; i < games; ++i) {
    const RiskDeal d = DecideRiskDeal(RiskState{1, 0, 0}, "red", deck, random);
    net += d.closes ? d.balanceChange : RiskCollectCredit(d.after);
  }
  EXPECT_NEAR(net / games, 0.5, 0.035);  // 1.5 standard deviation per game: ±3.3 σ
}

}  // namespace
}  // namespace slots
