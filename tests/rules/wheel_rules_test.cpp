/*
 * Checks the wheel's rules by feeding scripted draws, then repeats the main ones with seeded
 * generators for ranges and frequencies. A script fixes the order in which a function consumes its
 * draws, and an empty remainder afterwards proves that it drew no fewer values than the script
 * holds. The target draw yields a segment index, which the angle function turns into a stopping
 * rotation; the two are tested apart, so each can change without the other's cases.
 */
#include "rules/wheel_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace slots {
namespace {

// Segment indices follow argument order, so the expected targets below are positions in the list
// passed here.
std::vector<WheelReward> Wheel(std::initializer_list<int32_t> rewards) {
  std::vector<WheelReward> out;
  for (int32_t r : rewards) out.push_back({std::to_string(r), r});
  return out;
}

struct TargetCase {
  const char* name;
  std::vector<double> script;  // r, v, then any re-draws
  int32_t expected;
};

TEST(DrawWheelTarget, RedrawsAboveTheLimitsOfItsBranch) {
  // Segments: 1,000,000 | 1,000,001 | 500,000 | 500,001 | 100
  const std::vector<WheelReward> wheel = Wheel({1000000, 1000001, 500000, 500001, 100});
  // The second scripted value picks the limit: up to 0.05 any reward stays, up to 0.25 at most
  // 1,000,000, above that at most 500,000. Only the segment is drawn again, never v: {3, 0.9, 0,
  // 4} rejects 500,001, then 1,000,000, and settles on index 4.
  const TargetCase cases[] = {
      {"v 0.05 keeps a large reward", {1, 0.05}, 1},
      {"v 0.0 keeps any segment", {3, 0.0}, 3},
      {"v 0.2 keeps exactly 1,000,000", {0, 0.2}, 0},
      {"v 0.25 re-draws 1,000,001", {1, 0.25, 3}, 3},
      {"v 0.2 re-draws until at most 1,000,000", {1, 0.2, 1, 1, 2}, 2},
      {"v 0.26 keeps exactly 500,000", {2, 0.26}, 2},
      {"v 0.9 re-draws 500,001 and 1,000,000", {3, 0.9, 0, 4}, 4},
      {"v 1.0 re-draws 1,000,001", {1, 1.0, 2}, 2},
  };
  for (const TargetCase& c : cases) {
    Random random;
    for (double d : c.script) random.Script({d});
    EXPECT_EQ(DrawWheelTarget(wheel, random), c.expected) << c.name;
    EXPECT_EQ(random.ScriptLeft(), 0u) << c.name;
  }
}

TEST(DrawWheelTarget, AllSmallRewardsNeverRedraw) {
  // 500,000 sits exactly on the strictest limit, so it too must pass for every v.
  const std::vector<WheelReward> wheel = Wheel({100, 200, 300, 400, 500, 500000, 7, 8, 9, 10, 11, 12});
  for (double v : {0.0, 0.05, 0.1, 0.25, 0.5, 1.0}) {
    Random random = Random::Scripted({7, v});
    EXPECT_EQ(DrawWheelTarget(wheel, random), 7) << v;
    EXPECT_EQ(random.ScriptLeft(), 0u) << v;
  }
  Random seeded(77);
  std::vector<int> hits(wheel.size());
  constexpr int kSpins = 120000;
  for (int i = 0; i < kSpins; ++i) ++hits[static_cast<size_t>(DrawWheelTarget(wheel, seeded))];
  // Expects 10,000 hits a segment, give or take 1,000.
  for (size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i], kSpins / 12, kSpins / 120) << "segment " << i;
}

TEST(DrawWheelTarget, TargetIsUniformAmongTheAllowedSegments) {
  // 2 large, 2 middle and 4 small segments. A large one wins only when v <= 0.05 (then 2 of 8),
  // a middle one also when v <= 0.25 (then 2 of 6).
  const std::vector<WheelReward> wheel = Wheel({5000000, 100, 800000, 200, 300, 2000000, 700000, 400});
  Random seeded(2024);
  constexpr int kSpins = 200000;
  std::vector<int> hits(wheel.size());
  for (int i = 0; i < kSpins; ++i) ++hits[static_cast<size_t>(DrawWheelTarget(wheel, seeded))];
  // Each branch adds its probability divided by the segments it allows: 0.00625 for large, about
  // 0.0396 for middle and 0.2271 for small. Over 2, 2 and 4 segments these sum to 1.
  const double large = 0.05 / 8;
  const double middle = large + 0.20 / 6;
  const double small = large + 0.20 / 6 + 0.75 / 4;
  const double expected[] = {large, small, middle, small, small, large, middle, small};
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_NEAR(hits[i] / double(kSpins), expected[i], 0.004) << "segment " << i;
  }
}

TEST(DrawWheelTarget, EmptyWheelDrawsNothing) {
  Random random = Random::Scripted({});
  EXPECT_EQ(DrawWheelTarget({}, random), -1);
}

#ifndef NDEBUG
// With v at 0.9 neither reward is within 500,000, so re-drawing could never end; debug builds
// abort instead.
TEST(DrawWheelTargetDeathTest, WheelWithoutSmallRewardIsAProgrammerError) {
  const std::vector<WheelReward> wheel = Wheel({600000, 700000});
  EXPECT_DEATH(
      {
        Random random = Random::Scripted({0, 0.9});
        DrawWheelTarget(wheel, random);
      },
      "no wheel reward is small enough");
}
#else
TEST(DrawWheelTarget, WheelWithoutSmallRewardKeepsTheFirstDraw) {
  const std::vector<WheelReward> wheel = Wheel({600000, 700000});
  Random random = Random::Scripted({1, 0.9});
  EXPECT_EQ(DrawWheelTarget(wheel, random), 1);
}
#endif

TEST(WheelTargetAngle, JitterFirstThenTurnsInSinglePrecision) {
  struct Case {
    int32_t target, segments;
    double jitter, turns;
    float expected;
  };
  // The angle is jitter minus target times the whole-degree segment width, plus 360 per turn: 3.5
  // - 120 + 1800 = 1683.5. Comparison is exact, so the order of the float additions matters,
  // notably for the 0.1 jitter.
  const Case cases[] = {
      {4, 12, 3.5, 5, 3.5f + -120.0f + 1800.0f},  {0, 12, -10, 4, -10.0f + 1440.0f},
      {11, 12, 10, 6, 10.0f - 330.0f + 2160.0f},  {3, 7, -10, 4, -10.0f - 153.0f + 1440.0f},  // 360 / 7 = 51
      {6, 7, 0.1, 6, (0.1f + -306.0f) + 2160.0f},
  };
  for (const Case& c : cases) {
    Random random = Random::Scripted({c.jitter, c.turns});
    EXPECT_EQ(WheelTargetAngle(c.target, c.segments, random), c.expected) << c.target << "/" << c.segments;
    EXPECT_EQ(random.ScriptLeft(), 0u);
  }
}

TEST(WheelTargetAngle, StopsNearTheSegmentAfterFourToSixTurns) {
  Random seeded(9);
  for (int32_t n : {12, 7}) {
    for (int i = 0; i < 2000; ++i) {
      const int32_t target = i % n;
      const float angle = WheelTargetAngle(target, n, seeded);
      const double base = -double(target * (360 / n));
      // Jitter of at most 10 degrees is far below half a turn, so rounding recovers the number of
      // turns.
      const double turns = std::round((angle - base) / 360.0);
      EXPECT_GE(turns, 4) << angle;
      EXPECT_LE(turns, 6) << angle;
      EXPECT_LE(std::abs(angle - (base + turns * 360.0)), 10.0) << angle;
    }
  }
  // Zero segments gives angle 0 rather than a division by zero.
  Random random = Random::Scripted({});
  EXPECT_EQ(WheelTargetAngle(3, 0, random), 0.0f);
}

TEST(WheelRules, DurationAndLargeRewardColour) {
  Random scripted = Random::Scripted({4.25});
  EXPECT_EQ(DrawWheelDuration(scripted), 4.25f);
  Random seeded(5);
  for (int i = 0; i < 1000; ++i) {
    const float d = DrawWheelDuration(seeded);
    EXPECT_GE(d, 3.0f);
    EXPECT_LE(d, 5.0f);
  }
  // The limit itself is not large; one credit more is.
  EXPECT_FALSE(IsLargeWheelReward(1000000));
  EXPECT_TRUE(IsLargeWheelReward(1000001));
}

}  // namespace
}  // namespace slots
