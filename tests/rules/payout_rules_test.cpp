// The evaluation's money flow and feature decisions (rules/payout_rules.h) and the spin's
// game-time timeline (rules/spin_timeline.h).
#include "rules/payout_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "rules/spin_timeline.h"

namespace slots {
namespace {

constexpr double kTotalBet = 450000;

TEST(PayoutRules, ScatterPrizeAndFreeSpinAwards) {
  EXPECT_EQ(ScatterPrize(0, kTotalBet), 0);
  EXPECT_EQ(ScatterPrize(1, kTotalBet), 0);
  EXPECT_EQ(ScatterPrize(2, kTotalBet), 900000);
  EXPECT_EQ(ScatterPrize(3, kTotalBet), 0);  // three pay with free spins, not credits
  EXPECT_FALSE(AwardsFreeSpins(2));
  EXPECT_TRUE(AwardsFreeSpins(3));
  EXPECT_TRUE(AwardsFreeSpins(5));

  // The count after the award: 10 starts a series (also after the last free spin), more adds.
  EXPECT_TRUE(IsFreshAward(10));
  EXPECT_FALSE(IsFreshAward(11));
  EXPECT_FALSE(IsFreshAward(12));  // three left, one used, ten added
}

TEST(PayoutRules, CardDrawKeepsTheThirteenthOfThirteenDraws) {
  EXPECT_EQ(CardDrawCount(), 13);
  using enum TyleStyle;
  const std::vector<TyleStyle> roles = {Normal, Normal, Normal, Normal, Scatter, Wild, Other, Bonus};
  const std::vector<PayRow> pays(roles.size(), PayRow{0, 0, 1, 2, 3});
  const SymbolTable table = MakeSymbolTable(roles, pays);
  Random random = Random::Scripted({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 2});
  EXPECT_EQ(DrawExpandingSymbol(table, random), 2);
  EXPECT_EQ(random.ScriptLeft(), 0u);
}

TEST(PayoutRules, BigWinCondition) {
  struct Case {
    const char* what;
    double lineTotal;
    bool jackpot;
    double lastWin;
    double totalBet;
    bool bigWin;
  };
  const Case cases[] = {
      {"ten million with a line win", 200, false, 10000000, kTotalBet, true},
      {"one credit short", 200, false, 9999999, kTotalBet, false},
      {"no line win (scatter prize only)", 0, false, 10000000, kTotalBet, false},
      {"five wilds", 500, true, 25000000, kTotalBet, false},
      {"not above the total bet", 1, false, 900000000, 900000000, false},
      {"just above the total bet", 1, false, 900000001, 900000000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBigWin(c.lineTotal, c.jackpot, c.lastWin, c.totalBet), c.bigWin) << c.what;
  }
}

TEST(PayoutRules, CountUpShowsTheSeriesTotalFirstAndNoBigWinDuringFreeSpins) {
  EXPECT_EQ(DecideCountUp(false, 0, false), CountUpShow::None);
  EXPECT_EQ(DecideCountUp(false, 0, true), CountUpShow::BigWin);
  EXPECT_EQ(DecideCountUp(false, 3, true), CountUpShow::None);
  EXPECT_EQ(DecideCountUp(true, 0, false), CountUpShow::FreeSpinTotal);  // even a spin that won nothing
  EXPECT_EQ(DecideCountUp(true, 10, true), CountUpShow::FreeSpinTotal);  // the last free spin re-awarded
}

TEST(PayoutRules, ContinuationDelay) {
  struct Case {
    const char* what;
    ContinuationInputs in;
    float delay;
  };
  const Case cases[] = {
      {"two scatters, no line win", {0, 2, 0, 0, false, 900000}, 1.0f},
      {"three scatters, no line win", {0, 3, 0, 0, false, 0}, 6.0f},
      {"three scatters with line wins", {2, 3, 0, 0, false, 250000}, 6.0f},
      {"a booster and a line win", {1, 0, 1, 1, false, 100000}, 10.0f},
      {"nothing at all", {0, 1, 0, 0, false, 0}, 0.0f},
      {"an Other symbol without a booster panel", {0, 0, 1, 0, false, 0}, 1.0f},
      {"a booster alone", {0, 0, 1, 1, false, 0}, 5.0f},
      {"three scatters and a booster", {0, 3, 1, 1, false, 0}, 5.0f},
      {"five wilds", {1, 0, 0, 0, true, 25000000}, 8.0f},
      {"two booster panels", {0, 0, 1, 2, false, 0}, 9.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ContinuationDelay(c.in), c.delay) << c.what;
}

TEST(PayoutRules, BoosterCountdownLastsTwoMinutes) {
  struct Case {
    double seconds;
    float value;
  };
  // One countdown: 120 while it opens, 117 right after the first step at 3 s (the label shows
  // 1:58 and takes one), one less every second, 0 at 120 s, -1 from 121 s on.
  const Case one[] = {{-0.5, 0},  {0, 120}, {2.99, 120}, {3, 117},  {3.5, 117}, {4, 116},
                      {119.9, 1}, {120, 0}, {120.5, 0},  {121, -1}, {500, -1}};
  for (const Case& c : one) EXPECT_FLOAT_EQ(BoosterTimeCounter(c.seconds, 1), c.value) << c.seconds << " s";
  EXPECT_DOUBLE_EQ(BoosterActiveSeconds(1), 120.0);

  // Two countdowns on one counter: each takes its share, so it runs out twice as fast.
  EXPECT_FLOAT_EQ(BoosterTimeCounter(2, 2), 120);
  EXPECT_FLOAT_EQ(BoosterTimeCounter(3, 2), 114);
  EXPECT_FLOAT_EQ(BoosterTimeCounter(59, 2), 2);
  EXPECT_FLOAT_EQ(BoosterTimeCounter(60, 2), 0);
  EXPECT_FLOAT_EQ(BoosterTimeCounter(61, 2), -1);
  EXPECT_DOUBLE_EQ(BoosterActiveSeconds(2), 60.0);
}

TEST(SpinTimeline, ColumnsLandInOrderAndExtensionsHoldThemBack) {
  const double landing[] = {0.35, 0.60, 0.85, 1.10, 1.35};
  for (int32_t c = 0; c < kReelCount; ++c) EXPECT_NEAR(ColumnLandingSeconds(c, 0), landing[c], 1e-12) << c;
  EXPECT_NEAR(ColumnLandingSeconds(2, 1) - ColumnLandingSeconds(2, 0), 0.70, 1e-12);
  EXPECT_NEAR(ColumnLandingSeconds(4, 3), 1.35 + 3 * 1.40, 1e-12);
}

TEST(SpinTimeline, LeadInAndWhatFollowsTheEvaluation) {
  LeadInPlan plan;
  EXPECT_DOUBLE_EQ(LeadInSeconds(plan), 1.25);
  plan.expand = true;
  plan.changedCount = 4;
  EXPECT_DOUBLE_EQ(LeadInSeconds(plan), 2.25);
  plan.awardFreeSpins = true;
  EXPECT_DOUBLE_EQ(LeadInSeconds(plan), 7.25);

  EXPECT_DOUBLE_EQ(AfterEvaluationSeconds(CountUpShow::None, 0.0f, false, 0.0f), 1.0);
  EXPECT_DOUBLE_EQ(AfterEvaluationSeconds(CountUpShow::None, 6.0f, false, 0.0f), 7.0);
  EXPECT_DOUBLE_EQ(AfterEvaluationSeconds(CountUpShow::BigWin, 6.0f, false, 0.0f), 8.0);
  EXPECT_DOUBLE_EQ(AfterEvaluationSeconds(CountUpShow::FreeSpinTotal, 0.0f, false, 0.0f), 8.0);
  // The wheel takes over whatever else was scheduled: open, turn, close, AutoSpin.
  EXPECT_DOUBLE_EQ(AfterEvaluationSeconds(CountUpShow::BigWin, 6.0f, true, 4.0f), 10.0);
  EXPECT_DOUBLE_EQ(AfterEvaluationSeconds(CountUpShow::None, 0.0f, true, 3.0f), 9.0);
}

}  // namespace
}  // namespace slots
