// Easing curves: map a tween's time fraction to its value fraction.
//
// Every curve takes t in [0, 1] (clamped) and returns 0 at t = 0 and exactly 1 at t = 1.
// The Back curves overshoot: OutBack passes 1 (by about 10%) before settling on it.
// Ease::Default is the curve a tween gets when the caller names none: OutQuad, a gentle
// slow-down that reads well for counters, cards and coins alike.
#pragma once

namespace slots {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  InOutBack,
  Default = OutQuad,
};

// The curve's value at time fraction t (clamped to [0, 1]).
float EaseValue(Ease ease, float t);

}  // namespace slots
