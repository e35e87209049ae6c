#include "base/random.h"

#include <gtest/gtest.h>

namespace slots {
namespace {

// Drawing ahead must leave the generator exactly where the same number of Range calls would,
// with the same results, whatever number of the drawn-ahead results the caller then uses.
TEST(Random, DrawingAheadMatchesDrawingInTurn) {
  for (const int n : {1, 2, 6, 10, 1000}) {
    for (int used = 0; used <= 2; ++used) {
      Random ahead(77, 5), inTurn(77, 5);
      for (int spin = 0; spin < 200; ++spin) {
        const Random::Ahead<2> peeked = ahead.Peek<2>(n);
        for (int k = 0; k < used; ++k) ASSERT_EQ(peeked.value[static_cast<size_t>(k)], inTurn.Range(0, n)) << n;
        ahead.Use(peeked, used);
        ASSERT_EQ(ahead.NextU32(), inTurn.NextU32()) << "n " << n << " used " << used;
      }
    }
  }
}

TEST(Random, DrawingAheadFromAScriptUsesItsValuesInOrder) {
  Random random = Random::Scripted({3, 1, 4, 1});
  const Random::Ahead<2> first = random.Peek<2>(6);
  EXPECT_EQ(first.value[0], 3);
  EXPECT_EQ(first.value[1], 1);
  random.Use(first, 1);
  EXPECT_EQ(random.ScriptLeft(), 3u);
  const Random::Ahead<1> second = random.Peek<1>(6);
  EXPECT_EQ(second.value[0], 1);
  random.Use(second, 0);
  EXPECT_EQ(random.Range(0, 6), 1);
  EXPECT_EQ(random.Range(0, 6), 4);
}

TEST(Random, RangesKeepTheirEndsAndASeedRepeats) {
  Random a(9), b(9);
  bool low = false, high = false;
  for (int i = 0; i < 20000; ++i) {
    const int r = a.Range(2, 5);
    ASSERT_GE(r, 2);
    ASSERT_LT(r, 5);
    low |= r == 2;
    high |= r == 4;
    ASSERT_EQ(r, b.Range(2, 5));
    const float v = a.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    ASSERT_EQ(v, b.Value());
  }
  EXPECT_TRUE(low && high);
  // An empty range gives its start and draws nothing.
  Random c(9);
  EXPECT_EQ(c.Range(3, 3), 3);
  EXPECT_EQ(c.Range(3, 1), 3);
  EXPECT_EQ(c.NextU32(), Random(9).NextU32());
}

// Below is Range(0, n) when no raw draw is left out (for a small n, practically always), and
// exactly uniform where Range is not: over n = 3 * 2^30 the multiply alone maps two raw draws to
// every value divisible by 3 and one to the others, so half the results would be such values
// instead of a third.
TEST(Random, BelowIsExactlyUniform) {
  Random a(21, 3), b(21, 3);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t v = a.Below(6);
    ASSERT_LT(v, 6u);
    ASSERT_EQ(static_cast<int>(v), b.Range(0, 6));
  }
  Random c(5);
  constexpr uint32_t kN = 3u << 30;
  int divisible = 0;
  constexpr int kDraws = 30000;
  for (int i = 0; i < kDraws; ++i) {
    const uint32_t v = c.Below(kN);
    ASSERT_LT(v, kN);
    divisible += v % 3 == 0;
  }
  EXPECT_NEAR(static_cast<double>(divisible) / kDraws, 1.0 / 3.0, 0.015);  // 1/2 without the redraws
  Random script = Random::Scripted({4, 0});
  EXPECT_EQ(script.Below(10), 4u);
  EXPECT_EQ(script.Below(10), 0u);
}

}  // namespace
}  // namespace slots
