// The treasure pick's rules: what a chest holds and how a game is decided (scripted draws).
#include <gtest/gtest.h>

#include "rules/treasure_rules.h"

namespace slots {
namespace {

TEST(TreasureRules, AChestHoldsOneLineBetToTheWholeBetOrNothing) {
  struct Case {
    float value, range;
    int32_t expected;
  };
  const Case cases[] = {
      {0.0f, 0, 0},  // empty: the range is not drawn
      {0.2499f, 0, 0},
      {0.25f, 50000.0f, 50000},   // one line bet
      {1.0f, 450000.0f, 450000},  // the whole bet of nine lines
      {0.9f, 123456.7f, 123456},  // truncated
  };
  for (const Case& c : cases) {
    Random random = c.value < 0.25f ? Random::Scripted({c.value}) : Random::Scripted({c.value, c.range});
    EXPECT_EQ(DrawChest(50000, 9, random), c.expected) << c.value;
    EXPECT_EQ(random.ScriptLeft(), 0u);
  }
  Random seeded(4);
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = DrawChest(50000, 9, seeded);
    EXPECT_TRUE(v == 0 || (v >= 50000 && v <= 450000)) << v;
  }
}

TEST(TreasureRules, AGameEndsAtItsFirstEmptyChest) {
  Random random = Random::Scripted({0.5f, 60000, 0.9f, 70000, 0.1f, 0.8f, 80000});
  EXPECT_EQ(DecideTreasurePick(5, 50000, 9, random), (std::vector<int32_t>{60000, 70000, 0}));
  EXPECT_EQ(random.ScriptLeft(), 2u);
  Random all = Random::Scripted({0.5f, 60000, 0.5f, 61000});
  EXPECT_EQ(DecideTreasurePick(2, 50000, 9, all), (std::vector<int32_t>{60000, 61000}));  // every chest paid
  Random none = Random::Scripted({});
  EXPECT_TRUE(DecideTreasurePick(0, 50000, 9, none).empty());
}

}  // namespace
}  // namespace slots
