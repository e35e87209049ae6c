/*
 * Pins the experience needed per level: a base multiplied by a growth factor once per level, cut
 * to a whole number.
 */
#include "rules/level_rules.h"

#include <gtest/gtest.h>

namespace slots {
namespace {

TEST(LevelRequirement, GrowsFifteenPercentPerLevelInSinglePrecision) {
  const std::pair<int32_t, int32_t> table[] = {{1, 11}, {2, 13},  {3, 15},   {4, 17},
                                               {5, 20}, {10, 40}, {20, 163}, {30, 662}};
  for (const auto& [level, requirement] : table) EXPECT_EQ(LevelRequirement(level), requirement) << level;
  EXPECT_EQ(LevelRequirement(0), 10);
  // The factor comes before the base: 3 * 2 * 2 = 12.
  EXPECT_EQ(LevelRequirement(2, 2.0f, 3), 12);
}

TEST(LevelRequirement, BeyondTheIntegerRangeNeverCompletes) {
  // Results too large for int32 become its maximum.
  EXPECT_EQ(LevelRequirement(200), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LevelRequirement(100000), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace slots
