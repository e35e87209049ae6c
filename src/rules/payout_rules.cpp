#include "rules/payout_rules.h"

#include <algorithm>
#include <cassert>

namespace slots {

double BoosterActiveSeconds(int32_t boosters) {
  assert(boosters >= 1 && boosters <= kMaxBoosters && "BoosterActiveSeconds: 1 to 40 countdowns");
  boosters = std::clamp(boosters, 1, kMaxBoosters);
  // The first step leaves kBoosterSeconds - 3 per countdown; each later one takes one per
  // countdown, and the value is no longer above 0 after the step that brings it to 0 or below.
  const int32_t left = static_cast<int32_t>(kBoosterSeconds) - 3 * boosters;
  const int32_t steps = (left + boosters - 1) / boosters;
  return kBoosterOpenSeconds + steps;
}

}  // namespace slots
