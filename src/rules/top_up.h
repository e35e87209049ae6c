// The free top-up: a player whose balance cannot cover the smallest stake may take the
// first-start amount again, at most once every four hours of wall-clock time. Plain functions
// over the balance and two times in whole seconds since the epoch.
#pragma once

#include <cstdint>

#include "rules/pay_data.h"

namespace slots {

inline constexpr double kStartBalance = 6000000;                                    // a new player's balance
inline constexpr double kTopUpCredits = kStartBalance;                              // the first-start amount again
inline constexpr int64_t kTopUpEverySeconds = 4 * 60 * 60;                          // wall-clock time between two
inline constexpr double kSmallestStake = static_cast<double>(PayData::betline[0]);  // one line at rung 0

// True when `balance` cannot pay for any spin.
constexpr bool IsBroke(double balance) { return !(balance >= kSmallestStake); }

// The time of the last top-up as it should be kept: a clock set back behind it (now < last)
// restarts the wait from now, so that no top-up comes early by the clock the player sees and
// none is lost for good. `last` 0: never topped up.
constexpr int64_t TopUpBase(int64_t last, int64_t now) { return now < last ? now : last; }

// Seconds until a top-up may be taken, 0 when it may be taken now (from the base above).
constexpr int64_t TopUpWaitSeconds(int64_t last, int64_t now) {
  if (last <= 0) return 0;
  const int64_t base = TopUpBase(last, now);
  const int64_t due = base + kTopUpEverySeconds;
  return now >= due ? 0 : due - now;
}

// A top-up may be taken now.
constexpr bool CanTopUp(double balance, int64_t last, int64_t now) {
  return IsBroke(balance) && TopUpWaitSeconds(last, now) == 0;
}

}  // namespace slots
