// The game-time timeline of one spin in automatic play, from `Spin` to the next `Spin`, as the
// machine's timed tasks run it: the roll of the five columns (with the anticipation
// extensions), the evaluation lead-in (with the free-spin award and the expansion), and what
// follows the evaluation (continuation delay, count-up show or fortune wheel, then AutoSpin's
// wait). All durations in seconds of game time; frames are not modelled (each wait is taken
// as exact). The simulator counts the booster's two minutes with these.
#pragma once

#include <cstdint>

#include "rules/pay_data.h"
#include "rules/payout_rules.h"
#include "rules/shaping.h"

namespace slots {

inline constexpr double kRollStepSeconds = 0.05;    // one roll step of a column
inline constexpr double kLeadInSeconds = 1.0;       // the lead-in's first wait
inline constexpr double kExpandStepSeconds = 0.25;  // per cell set to the expanding symbol
inline constexpr double kBeforeEvaluationSeconds = 0.25;
inline constexpr double kAutoSpinSeconds = 1.0;  // AutoSpin's wait before the next spin
// From the evaluation to the count-up's continuation step: the show opens after 1 s, its
// tween waits 1 s and runs 4 s, and the continuation follows 1 s after it completes.
inline constexpr double kCountUpSeconds = 1.0 + 1.0 + 4.0 + 1.0;
inline constexpr double kWheelOpenSeconds = 3.0;   // evaluation to the wheel's opening (1 s + 2 s)
inline constexpr double kWheelCloseSeconds = 2.0;  // the wheel stops to its CloseBonus

// Steps column `column` makes without anticipation; the last one is its landing step.
constexpr int32_t RollSteps(int32_t column) { return 8 + 5 * column; }
// Steps one anticipation extension adds to column `column`.
constexpr int32_t AnticipationSteps(int32_t column) { return 7 * column; }

// Seconds from the spin's start to the landing step of `column` after `extensions`
// anticipation extensions: the first step runs at once, one step every kRollStepSeconds.
constexpr double ColumnLandingSeconds(int32_t column, int32_t extensions) {
  return kRollStepSeconds * (RollSteps(column) - 1 + AnticipationSteps(column) * extensions);
}

// Seconds from the last column's landing to the evaluation, for the lead-in's plan.
constexpr double LeadInSeconds(const LeadInPlan& plan) {
  double seconds = kLeadInSeconds + kBeforeEvaluationSeconds;
  if (plan.expand) {
    if (plan.awardFreeSpins) seconds += PayData::timeShowChoise;
    seconds += kExpandStepSeconds * plan.changedCount;
  }
  return seconds;
}

// Seconds from the evaluation to the next spin's start in automatic play. A wheel that opens
// (three or more bonus symbols and a wheel panel) turns for `wheelSpinSeconds` after it opens
// and hands back through CloseBonus; otherwise the continuation step comes after the count-up
// or the continuation delay. Either way AutoSpin waits kAutoSpinSeconds.
constexpr double AfterEvaluationSeconds(CountUpShow show, float continuationDelay, bool wheelOpens,
                                        float wheelSpinSeconds) {
  if (wheelOpens) return kWheelOpenSeconds + wheelSpinSeconds + kWheelCloseSeconds + kAutoSpinSeconds;
  if (show != CountUpShow::None) return kCountUpSeconds + kAutoSpinSeconds;
  return continuationDelay + kAutoSpinSeconds;
}

}  // namespace slots
