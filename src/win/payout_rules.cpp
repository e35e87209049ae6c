#include "win/payout_rules.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace slots {

namespace {

constexpr int32_t kMaxBoosters = 40;  // beyond this the openings alone would drive the count below 0

// The value right after the first countdown step, kBoosterOpenSeconds after the start: each
// countdown took 2 and then 1.
float FirstCountdownValue(int32_t boosters) { return kBoosterSeconds - 3.0f * static_cast<float>(boosters); }

}  // namespace

float BoosterTimeCounter(double secondsSinceStart, int32_t boosters) {
  assert(boosters >= 1 && boosters <= kMaxBoosters && "BoosterTimeCounter: 1 to 40 countdowns");
  boosters = std::clamp(boosters, 1, kMaxBoosters);
  if (secondsSinceStart < 0) return 0.0f;
  if (secondsSinceStart < kBoosterOpenSeconds) return kBoosterSeconds;
  // One step per second after the opening; each live countdown takes 1 while the value is
  // at least 0, so the value stops at -1.
  const double steps = std::floor(secondsSinceStart - kBoosterOpenSeconds);
  const double value = static_cast<double>(FirstCountdownValue(boosters)) - steps * boosters;
  return static_cast<float>(std::max(value, -1.0));
}

double BoosterActiveSeconds(int32_t boosters) {
  assert(boosters >= 1 && boosters <= kMaxBoosters && "BoosterActiveSeconds: 1 to 40 countdowns");
  boosters = std::clamp(boosters, 1, kMaxBoosters);
  const double steps = std::ceil(static_cast<double>(FirstCountdownValue(boosters)) / boosters);
  return kBoosterOpenSeconds + steps;
}

}  // namespace slots
