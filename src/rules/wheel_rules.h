// The fortune wheel's rules: which segment a spin stops on, the angle it turns to and how
// long it turns. The draw favours small rewards: above 1,000,000 can win only in one spin out
// of twenty, above 500,000 only in one out of four. Plain functions; the wheel component
// tweens, pays and plays sounds with their results.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/random.h"

namespace slots {

// One wheel segment.
struct WheelReward {
  std::string Name;    // text on the segment
  int32_t Reward = 0;  // credits paid when the wheel stops here
};

inline constexpr int32_t kWheelLargeReward = 1000000;  // above this: rare, and drawn in yellow
inline constexpr int32_t kWheelSmallReward = 500000;   // at most this: always allowed

// Segments paying above 1,000,000 have their label drawn in yellow.
constexpr bool IsLargeWheelReward(int32_t reward) { return reward > kWheelLargeReward; }

// Draws the segment index in [0, n): r = Range(0, n), then v = Value(); v <= 0.05 keeps r,
// v <= 0.25 re-draws r while its reward is above 1,000,000, otherwise while it is above
// 500,000. A loop whose condition no segment can meet keeps its first r instead of spinning
// for ever (a configuration error; the machine data loader rejects such wheels). An empty
// list returns -1 without drawing.
int32_t DrawWheelTarget(std::span<const WheelReward> rewards, Random& random);

// Rotation in degrees (single precision) that brings segment `target` of `segments` to the
// pointer after 4 to 6 whole turns: jitter (Range(-10, 10), drawn first) +
// (-(target * (360 / segments)), integer division) + turns * 360 (turns = Range(4, 7), drawn
// second), added in that order. segments <= 0 returns 0 without drawing.
float WheelTargetAngle(int32_t target, int32_t segments, Random& random);

// Seconds the wheel turns: Range(3, 5), both ends included.
inline float DrawWheelDuration(Random& random) { return random.Range(3.0f, 5.0f); }

}  // namespace slots
