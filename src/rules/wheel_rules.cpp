/*
 * Draws a segment and, unless a second draw lets it stand, redraws until its reward fits a limit;
 * a separate function turns a segment index into a rotation. Both consume the caller's generator,
 * so the order of draws affects results.
 */
#include "rules/wheel_rules.h"

#include <algorithm>
#include <cassert>

namespace slots {

namespace {

// Re-draws r until its reward is at most `limit`. When no segment qualifies, r stays.
int32_t RedrawAbove(std::span<const WheelReward> rewards, int32_t r, int32_t limit, Random& random) {
  const bool reachable =
      std::any_of(rewards.begin(), rewards.end(), [limit](const WheelReward& w) { return w.Reward <= limit; });
  assert(reachable && "DrawWheelTarget: no wheel reward is small enough for the re-draw");
  // With asserts compiled out, this return is what keeps the loop below from running for ever.
  if (!reachable) return r;
  const auto n = static_cast<int32_t>(rewards.size());
  while (rewards[static_cast<size_t>(r)].Reward > limit) {
    r = random.Range(0, n);
    assert(r >= 0 && r < n && "DrawWheelTarget: segment draw out of range");
  }
  return r;
}

}  // namespace

int32_t DrawWheelTarget(std::span<const WheelReward> rewards, Random& random) {
  if (rewards.empty()) return -1;
  const auto n = static_cast<int32_t>(rewards.size());
  int32_t r = random.Range(0, n);
  assert(r >= 0 && r < n && "DrawWheelTarget: segment draw out of range");
  const float v = random.Value();
  if (v <= 0.05f) return r;
  if (v <= 0.25f) return RedrawAbove(rewards, r, kWheelLargeReward, random);
  return RedrawAbove(rewards, r, kWheelSmallReward, random);
}

float WheelTargetAngle(int32_t target, int32_t segments, Random& random) {
  if (segments <= 0) return 0.0f;
  const float jitter = random.Range(-10.0f, 10.0f);
  const int32_t turns = random.Range(4, 7);
  // With 8 segments a step is 45 degrees, so target 3 gives -135; five turns make 1665, plus the
  // jitter.
  const int32_t offset = -(target * (360 / segments));
  float angle = jitter + static_cast<float>(offset);
  angle = angle + static_cast<float>(turns * 360);
  return angle;
}

}  // namespace slots
