// The experience a level requires. The curve grows by vExpMod per level and is computed in
// single precision (a float power, times the base as a float, floored), so the figures match
// on every platform: with the defaults, level 1 needs 11, level 10 needs 40, level 30 662.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace slots {

inline constexpr float kDefaultExpMod = 1.15f;
inline constexpr int32_t kDefaultExpBase = 10;

// floor(vExpMod ^ level * vExpBase); a figure beyond the int32 range reads as INT32_MAX, so a
// level that high simply never completes.
inline int32_t LevelRequirement(int32_t level, float vExpMod = kDefaultExpMod, int32_t vExpBase = kDefaultExpBase) {
  const float scaled = std::pow(vExpMod, static_cast<float>(level)) * static_cast<float>(vExpBase);
  const float floored = std::floor(scaled);
  if (!(floored < 2147483648.0f)) return std::numeric_limits<int32_t>::max();
  if (floored < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(floored);
}

}  // namespace slots
