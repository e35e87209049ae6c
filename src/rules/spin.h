// One spin, decided whole at the press. `DecideSpin` takes the machine's rules, the player's
// state and the random source, and returns everything the spin will show and pay: the
// permissions, every column's landing, the anticipation, the lead-in, the line wins, the
// scatter prize and free-spin award with the expanding symbol, the boosters, the wheel and its
// reward, the jackpot claim, the count-up show, the continuation delay, and the state the spin
// leaves. The machine stores that state in one save before anything moves; its reels, labels
// and panels then only present the outcome. The simulator plays the same rules: its own fast
// landing (equal odds, another order of draws) followed by the same `EvaluateSpin`, or
// `DecideSpin` itself in its reference mode.
//
// Order of draws: the permission value; then, column by column, the three cells as the reels
// leave the column (uniform over every symbol, but the last in the first and the last column)
// and that column's landing rework; then the card draw of a fresh free-spin award; then the
// wheel (segment, branch value, re-draws, jitter, turns, duration).
#pragma once

#include <array>
#include <cstdint>

#include "base/random.h"
#include "rules/machine_rules.h"
#include "rules/pay_data.h"
#include "rules/payout_rules.h"
#include "rules/scoring.h"
#include "rules/shaping.h"
#include "rules/spin_timeline.h"
#include "rules/wheel_rules.h"

namespace slots {

// A running free-spin series: what is left of it, its expanding symbol and the stake that
// started it (every free spin plays with it).
struct FreeSpinSeries {
  int32_t left = 0;          // free spins still to play; 0: no series
  int32_t indexRandom = -1;  // the expanding symbol, -1 for none
  int32_t betIndex = 0;      // rung of the paid spin that started the series
  int32_t lanes = kPaylineCount;
};

// What a spin starts from.
struct SpinState {
  double balance = 0;
  int32_t totalSpin = 0;  // lifetime count before the spin; -1 stays -1; stops at INT32_MAX
  int32_t betIndex = 0;   // ignored while a series runs
  int32_t lanes = kPaylineCount;
  float boosterSeconds = 0;  // booster time left at the press (`timeCounter`)
  FreeSpinSeries series;
};

// One column's landing.
struct ColumnLanding {
  std::array<int32_t, kRowCount> drawn{};   // the three cells as the reels leave the column
  std::array<int32_t, kRowCount> cells{};   // after the rework: what the column shows
  LandingReport report;                     // sounds and effects of the landing
  std::array<bool, kReelCount> holdBack{};  // anticipation flags the landing set, for later columns
};

// The evaluation, from the lead-in on: what EvaluateSpin decides over the landed window.
struct SpinEvaluation {
  LeadInPlan leadIn;         // the expansion of the series' symbol, if any
  bool keepCheck = false;    // scored in expanding-symbol mode
  int32_t indexRandom = -1;  // the expanding symbol as scored
  Window window{};           // as scored (after the expansion)
  WindowCensus census;
  LineScore score;
  bool freeSpin = false;         // used a free spin (no stake)
  bool seriesEnds = false;       // used the series' last free spin (`showTotalWin`)
  double lineWin = 0;            // credits
  double scatterPrize = 0;       // credits
  double lastWin = 0;            // the win shown: line win plus any scatter prize
  bool leadInAward = false;      // free spins added in the lead-in (before the expansion)
  bool award = false;            // free spins added by the evaluation
  bool freshAward = false;       // that award starts a series (the card draws a symbol)
  int32_t expandingSymbol = -1;  // the symbol the card draw ends on, for a fresh award
  int32_t boosters = 0;          // booster countdowns started
  bool wheelOpens = false;
  int32_t wheelTarget = -1;  // the segment, when the wheel opens
  float wheelAngle = 0;      // degrees the wheel turns to
  float wheelSeconds = 0;    // how long it turns
  double wheelReward = 0;    // credits
  bool jackpot = false;      // a five-wild line: the jackpot is claimed from the server
  CountUpShow countUp = CountUpShow::None;
  float continuationDelay = 0;  // seconds from the evaluation to the continuation step
  FreeSpinSeries series;        // the series after this spin
};

// The whole spin.
struct SpinOutcome {
  int32_t totalSpin = 0;  // lifetime count before the spin
  uint32_t permissionBits = 0;
  SpinPermissions permissions;
  int32_t betIndex = 0;  // the stake played (the series' while one runs)
  int32_t lanes = 0;
  double bet = 0;
  double totalBet = 0;
  double stake = 0;          // charged: totalBet, or 0 for a free spin
  int32_t contribution = 0;  // credits sent to the jackpot: a tenth of the total bet
  int32_t experience = 0;    // the tenth, doubled while a booster runs
  std::array<ColumnLanding, kReelCount> columns{};
  std::array<int32_t, kReelCount> extensions{};  // anticipation extensions of each column's roll
  Window landed{};                               // the fifteen cells after the last landing
  SpinEvaluation eval;
  SpinState after;  // the state the spin leaves (balance without any jackpot)

  double credits() const { return eval.lineWin + eval.scatterPrize + eval.wheelReward; }
};

// True when `state` can pay for a spin at its bet and lines, or a series runs.
bool CanSpin(const SpinState& state);

// The stake of a spin from `state`: its rung and lines, or the series' while one runs.
void StakeOf(const SpinState& state, int32_t& betIndex, int32_t& lanes, double& bet, double& totalBet);

// The evaluation of a window after its lead-in, for a spin of `bet` per line over `lanes`
// lines with the series `e.series` before it (the lead-in's award already added), scored in
// expanding-symbol mode when `keepCheck`. `roles` is SymbolTable::CountRoles over `window`.
// Draws: the card draw of a fresh award, then the wheel. Writes every field of `e` but
// leadIn and leadInAward, so that a caller may keep one evaluation for many spins.
inline void EvaluateWindow(const MachineRules& rules, int32_t lanes, double bet, double totalBet, const Window& window,
                           uint64_t roles, bool keepCheck, Random& random, SpinEvaluation& e) {
  const SymbolTable& table = rules.table;
  FreeSpinSeries& s = e.series;
  e.keepCheck = keepCheck;
  e.indexRandom = s.indexRandom;
  e.window = window;
  e.census = CensusOfRoles(roles);
  e.score = ScorePaylines(window, lanes, keepCheck, s.indexRandom, table);

  e.freeSpin = s.left > 0;
  e.seriesEnds = false;
  if (e.freeSpin && --s.left <= 0) {
    s.left = 0;
    s.indexRandom = -1;  // the series ends: its expanding symbol is forgotten
    e.seriesEnds = true;
  }
  e.lineWin = e.score.lineTotal * bet;
  e.scatterPrize = ScatterPrize(e.census.scatters, totalBet);
  e.lastWin = e.scatterPrize > 0 ? e.scatterPrize + e.lineWin : e.lineWin;
  e.award = AwardsFreeSpins(e.census.scatters);
  e.freshAward = false;
  e.expandingSymbol = -1;
  if (e.award) {
    s.left += PayData::totalFreeSpins;
    e.freshAward = IsFreshAward(s.left);
    if (e.freshAward) {
      e.expandingSymbol = DrawExpandingSymbol(table, random);
      s.indexRandom = e.expandingSymbol;
    }
  }
  e.boosters = e.census.others >= 1 ? rules.boosterPanels : 0;
  e.jackpot = e.score.jackpot;
  e.countUp = DecideCountUp(e.seriesEnds, s.left, IsBigWin(e.score.lineTotal, e.score.jackpot, e.lastWin, totalBet));
  e.continuationDelay =
      ContinuationDelay({e.score.winCount, e.census.scatters, e.census.others, e.boosters, e.score.jackpot, e.lastWin});

  e.wheelOpens = rules.hasWheel && !rules.wheel.empty() && e.census.totalBonus >= 3;
  e.wheelTarget = -1;
  e.wheelAngle = 0;
  e.wheelSeconds = 0;
  e.wheelReward = 0;
  if (e.wheelOpens) {
    e.wheelTarget = DrawWheelTarget(rules.wheel, random);
    e.wheelAngle = WheelTargetAngle(e.wheelTarget, static_cast<int32_t>(rules.wheel.size()), random);
    e.wheelSeconds = DrawWheelDuration(random);
    e.wheelReward = rules.wheel[static_cast<size_t>(e.wheelTarget)].Reward;
  }
}

// The lead-in and the evaluation of a landed window (`window`, changed by an expansion) for a
// spin with the series `series` before it. `landedRoles` is SymbolTable::CountRoles over the
// landed window. Inline: the simulator evaluates millions of spins a second with it.
inline void EvaluateSpin(const MachineRules& rules, int32_t lanes, double bet, double totalBet,
                         const FreeSpinSeries& series, Window& window, uint64_t landedRoles, Random& random,
                         SpinEvaluation& e) {
  e.series = series;
  // Only a running series has an expanding symbol, so an award in the lead-in adds to it.
  e.leadIn = PlanChangeColumn(window, series.indexRandom, rules.table);
  e.leadInAward = e.leadIn.expand && e.leadIn.awardFreeSpins;
  if (e.leadIn.expand) {
    e.series.left += e.leadInAward ? PayData::totalFreeSpins : 0;
    ApplyChangeColumn(window, e.leadIn, series.indexRandom);
    landedRoles = rules.table.CountRoles(window.data(), kWindowCells);
  }
  EvaluateWindow(rules, lanes, bet, totalBet, window, landedRoles, e.leadIn.expand, random, e);
}

// The stake and the state a decided spin leaves (out.after), from the state it started from.
// `countsAsSpin`: the press counts the spin in the lifetime count (an evaluation of a window
// set by hand does not).
void SettleSpin(const SpinState& state, bool countsAsSpin, SpinOutcome& out);

// Decides the spin from `state` (CanSpin must hold: a programmer error otherwise, asserted).
// The landings run ChangeResult, so UseStepByStepRework chooses the form of the rework.
void DecideSpin(const MachineRules& rules, const SpinState& state, Random& random, SpinOutcome& out);

// Game seconds from the press to the evaluation, and from the evaluation to the next spin's
// press in automatic play (the wheel, when it opens, turned as soon as it opened).
double PressToEvaluationSeconds(const SpinOutcome& outcome);
double EvaluationToNextSeconds(const SpinOutcome& outcome);

}  // namespace slots
