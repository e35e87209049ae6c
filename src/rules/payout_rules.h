// The money flow and feature decisions of one evaluation, as plain functions: the two-scatter
// prize, the free-spin award and its card draw, the big-win condition and the count-up show,
// the continuation delay, and the booster's countdown value. The machine component runs them
// with its timed tasks, labels and sounds; the simulator (sim/simulator.h) plays them in game
// time. Nothing here allocates or touches a scene.
//
//   ScatterPrize, AwardsFreeSpins, IsFreshAward    scatter pay and free-spin awards
//   CardDrawCount, DrawExpandingSymbol             the card draw of a fresh award
//   IsBigWin, DecideCountUp                        the big-win / free-spin total show
//   ContinuationDelay                              seconds until the continuation step
//   BoosterTimeCounter, BoosterActiveSeconds       the booster's `timeCounter` over time
#pragma once

#include <cassert>
#include <cstdint>

#include "base/random.h"
#include "rules/pay_data.h"
#include "rules/shaping.h"

namespace slots {

inline constexpr double kBigWinCredits = 10000000;   // a big win is at least this many credits
inline constexpr float kBoosterDelaySeconds = 4.0f;  // continuation delay added per booster started
inline constexpr float kJackpotDelaySeconds = 2.0f;  // continuation delay added by a five-wild line
inline constexpr float kBoosterSeconds = 120.0f;     // `timeCounter` when a booster starts
inline constexpr float kBoosterOpenSeconds = 3.0f;   // the booster's opening before the countdown
inline constexpr float kCardDrawSeconds = 3.0f;      // the card draw's timer
inline constexpr float kCardDrawStepSeconds = 0.25f;

// Credits of the scatter prize: exactly two scatters anywhere pay twice the total bet.
constexpr double ScatterPrize(int32_t scatters, double totalBet) { return scatters == 2 ? 2.0 * totalBet : 0.0; }

// Three or more scatters add PayData::totalFreeSpins.
constexpr bool AwardsFreeSpins(int32_t scatters) { return scatters >= 3; }

// With the award already added to the count: true when it starts a series (the card draws a
// new expanding symbol), false when it adds to a running series (the symbol stays).
constexpr bool IsFreshAward(int32_t totalFreeSpinsAfterAward) {
  return totalFreeSpinsAfterAward <= PayData::totalFreeSpins;
}

// How many symbols the card draw of a fresh award draws: one per step while its timer,
// counting down from kCardDrawSeconds by kCardDrawStepSeconds after each draw, is still at
// least 0 (in single precision, as the card draw counts). 13.
constexpr int32_t CardDrawCount() {
  int32_t draws = 0;
  float t = kCardDrawSeconds;
  do {
    ++draws;
    t -= kCardDrawStepSeconds;
  } while (t >= 0.0f);
  return draws;
}

// The expanding symbol of a fresh award: CardDrawCount() RandomType draws in a row, of which
// the last one stays. For callers that do not show the intermediate faces.
inline int32_t DrawExpandingSymbol(const SymbolTable& table, Random& random) {
  int32_t symbol = -1;
  for (int32_t i = 0; i < CardDrawCount(); ++i) symbol = RandomType(table, random);
  return symbol;
}

// The big-win condition: a line win, no five-wild line, and a spin's win (`lastWin`, the line
// win plus any scatter prize, in credits) above the total bet and at least kBigWinCredits.
constexpr bool IsBigWin(double lineTotal, bool jackpot, double lastWin, double totalBet) {
  return lineTotal > 0 && !jackpot && lastWin > totalBet && lastWin >= kBigWinCredits;
}

// Which count-up an evaluation shows one second after it ran.
enum class CountUpShow : int32_t {
  None,           // no count-up: the continuation follows the continuation delay
  BigWin,         // the spin's win
  FreeSpinTotal,  // the series that this evaluation ended
};

// `showTotalWin`: this evaluation used the last free spin. `totalFreeSpins`: the count after
// this evaluation's own award, if any. During free spins no big win is shown.
constexpr CountUpShow DecideCountUp(bool showTotalWin, int32_t totalFreeSpins, bool bigWin) {
  if (showTotalWin) return CountUpShow::FreeSpinTotal;
  if (totalFreeSpins < 1 && bigWin) return CountUpShow::BigWin;
  return CountUpShow::None;
}

// What the continuation delay depends on, all from the same evaluation.
struct ContinuationInputs {
  int32_t payingLines = 0;      // paying paylines
  int32_t scatters = 0;         // scatters in the window
  int32_t others = 0;           // Other symbols in the window
  int32_t boostersStarted = 0;  // booster countdowns the evaluation started
  bool jackpot = false;         // a five-wild line
  double lastWin = 0;           // the spin's win as shown: line win plus any scatter prize
};

// Seconds from the evaluation to its continuation step (when no count-up is shown): 1.0,
// plus 4.0 per booster started, plus 2.0 for a five-wild line, plus
// PayData::timeShowChoise with paying lines; then plus timeShowChoise for three or more
// scatters when the delay is still at most 1.0; 0 when nothing was won, fewer than three
// scatters landed and no Other symbol showed. Single precision, as the machine keeps it.
constexpr float ContinuationDelay(const ContinuationInputs& in) {
  float delay = 1.0f;
  delay += kBoosterDelaySeconds * static_cast<float>(in.boostersStarted);
  if (in.jackpot) delay += kJackpotDelaySeconds;
  if (in.payingLines > 0) delay += PayData::timeShowChoise;
  if (in.scatters >= 3 && delay <= 1.0f) delay += PayData::timeShowChoise;
  if (in.lastWin == 0 && in.scatters < 3 && in.others == 0) delay = 0.0f;
  return delay;
}

inline constexpr int32_t kMaxBoosters = 40;  // more countdowns would drive the count below 0 while opening

// The machine's `timeCounter` `secondsSinceStart` seconds of game time after `boosters`
// booster countdowns (1 to kMaxBoosters) started in the same evaluation: each sets
// kBoosterSeconds; after kBoosterOpenSeconds each takes 2 and then, once per second, 1 while
// the value is at least 0, and ends when it finds it below 0. Returns 0 before the start
// (negative seconds) and -1 once every countdown has ended. A step due at an instant has
// already run at it. Inline: the simulator asks before every spin.
inline float BoosterTimeCounter(double secondsSinceStart, int32_t boosters) {
  assert(boosters >= 1 && boosters <= kMaxBoosters && "BoosterTimeCounter: 1 to 40 countdowns");
  boosters = boosters < 1 ? 1 : (boosters > kMaxBoosters ? kMaxBoosters : boosters);
  if (secondsSinceStart < 0) return 0.0f;
  if (secondsSinceStart < kBoosterOpenSeconds) return kBoosterSeconds;
  // Right after the first step each countdown has taken 3; then one step per second, in
  // which each live countdown takes 1 while the value is at least 0, so it stops at -1.
  const auto steps = static_cast<int64_t>(secondsSinceStart - kBoosterOpenSeconds);  // >= 0: truncation is floor
  const int64_t value = static_cast<int64_t>(kBoosterSeconds) - 3 * int64_t{boosters} - steps * boosters;
  return static_cast<float>(value < -1 ? -1 : value);
}

// How long after their start `boosters` countdowns (1 to kMaxBoosters) keep `timeCounter`
// above 0, in seconds: the booster withholds the Other symbol from spins that start earlier.
// 120 for one.
double BoosterActiveSeconds(int32_t boosters);

}  // namespace slots
