// The animation curve: its ends, the shapes of the two ready-made curves, keys given out of
// order, and a curve with no key or one key.
#include <gtest/gtest.h>

#include "platform/animation_curve.h"

namespace slots {
namespace {

TEST(AnimationCurveTest, ReadsBetweenKeysAndHoldsTheEnds) {
  const AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 10);
  const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  struct Case {
    const AnimationCurve* curve;
    float t;
    float value;
  };
  const Case cases[] = {
      {&linear, -1.0f, 0.0f},   {&linear, 0.0f, 0.0f},  {&linear, 0.5f, 2.5f}, {&linear, 1.0f, 5.0f},
      {&linear, 2.0f, 10.0f},   {&linear, 3.0f, 10.0f}, {&ease, 0.0f, 0.0f},   {&ease, 0.5f, 0.5f},
      {&ease, 0.25f, 0.15625f}, {&ease, 1.0f, 1.0f},    {&ease, 7.0f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.value, 1e-5f) << "t " << c.t;
  // Slow, fast, slow: the middle moves most.
  EXPECT_LT(ease.Evaluate(0.1f) - ease.Evaluate(0.0f), ease.Evaluate(0.55f) - ease.Evaluate(0.45f));
}

TEST(AnimationCurveTest, KeysAreSortedAndEmptyCurvesReadPlainly) {
  const AnimationCurve shuffled({{1, 4, 0, 0}, {0, 0, 0, 0}, {0.5f, 1, 0, 0}});
  EXPECT_FLOAT_EQ(shuffled.keys().front().time, 0.0f);
  EXPECT_FLOAT_EQ(shuffled.Evaluate(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(shuffled.Evaluate(1.0f), 4.0f);
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
  EXPECT_FLOAT_EQ(AnimationCurve({{2, 7, 1, 1}}).Evaluate(-5.0f), 7.0f);
  EXPECT_FLOAT_EQ(AnimationCurve({{2, 7, 1, 1}}).Evaluate(5.0f), 7.0f);
}

}  // namespace
}  // namespace slots
