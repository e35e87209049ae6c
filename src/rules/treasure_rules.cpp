#include "rules/treasure_rules.h"

#include <cmath>

namespace slots {

int32_t DrawChest(uint64_t lineBet, int32_t lanes, Random& random) {
  if (random.Value() < kChestEmptyBelow) return 0;
  const double whole = static_cast<double>(lineBet) * static_cast<double>(lanes);
  const float v = random.Range(static_cast<float>(lineBet), static_cast<float>(whole));
  if (!(v >= 1.0f)) return 1;  // a line bet of 0 still pays something, or the chest reads as empty
  return v >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(v);
}

std::vector<int32_t> DecideTreasurePick(int32_t chests, uint64_t lineBet, int32_t lanes, Random& random) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < chests; ++i) {
    out.push_back(DrawChest(lineBet, lanes, random));
    if (out.back() == 0) break;
  }
  return out;
}

}  // namespace slots
