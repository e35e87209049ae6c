#include "rules/spin.h"

#include <cassert>
#include <climits>

namespace slots {

void StakeOf(const SpinState& state, int32_t& betIndex, int32_t& lanes, double& bet, double& totalBet) {
  const bool series = state.series.left > 0;
  betIndex = series ? state.series.betIndex : state.betIndex;
  lanes = series ? state.series.lanes : state.lanes;
  betIndex = betIndex < 0 ? 0 : (betIndex > kBetRungs - 1 ? kBetRungs - 1 : betIndex);
  lanes = lanes < 0 ? 0 : (lanes > kPaylineCount ? kPaylineCount : lanes);
  bet = static_cast<double>(PayData::betline[static_cast<size_t>(betIndex)]);
  totalBet = bet * lanes;
}

bool CanSpin(const SpinState& state) {
  int32_t betIndex = 0, lanes = 0;
  double bet = 0, totalBet = 0;
  StakeOf(state, betIndex, lanes, bet, totalBet);
  if (lanes == 0) return false;
  return state.series.left > 0 || (state.balance >= totalBet && state.balance != 0);
}

void DecideSpin(const MachineRules& rules, const SpinState& state, Random& random, SpinOutcome& out) {
  assert(CanSpin(state) && "DecideSpin: the state cannot pay for a spin");
  const SymbolTable& table = rules.table;
  out = SpinOutcome{};
  StakeOf(state, out.betIndex, out.lanes, out.bet, out.totalBet);
  out.totalSpin = state.totalSpin;
  out.permissionBits = RandomStateBits(state.totalSpin, state.boosterSeconds, state.series.left, random);
  out.permissions = PermissionsOf(out.permissionBits);
  out.contribution = static_cast<int32_t>(out.totalBet * 0.1);
  out.experience = state.boosterSeconds > 0 ? out.contribution * 2 : out.contribution;

  // The columns land in order. A later column's anticipation flag, set by a landing, is taken
  // by that column's roll (which extends itself) long before it lands, so the flags of the
  // landing column and of those after it are clear at every landing.
  ShapingState shaping;
  shaping.permissions = out.permissions;
  for (int32_t c = 0; c < kReelCount; ++c) {
    ColumnLanding& column = out.columns[static_cast<size_t>(c)];
    // The last symbol of the table never rolls into the first or the last reel.
    const int32_t symbols = (c == 0 || c == kReelCount - 1) ? table.totalSymbols - 1 : table.totalSymbols;
    for (int32_t& cell : column.drawn) cell = random.Range(0, symbols);
    column.cells = column.drawn;
    for (int32_t k = c; k < kReelCount; ++k) shaping.wassc[static_cast<size_t>(k)] = false;
    column.report =
        ChangeResult(shaping, table, c, column.cells, state.series.indexRandom, rules.soundScatterCount, random);
    for (int32_t k = c + 1; k < kReelCount; ++k) {
      if (!shaping.wassc[static_cast<size_t>(k)]) continue;
      column.holdBack[static_cast<size_t>(k)] = true;
      ++out.extensions[static_cast<size_t>(k)];
    }
  }
  out.landed = shaping.result;

  Window window = out.landed;
  EvaluateSpin(rules, out.lanes, out.bet, out.totalBet, state.series, window,
               table.CountRoles(window.data(), kWindowCells), random, out.eval);

  SettleSpin(state, true, out);
}

void SettleSpin(const SpinState& state, bool countsAsSpin, SpinOutcome& out) {
  const SpinEvaluation& e = out.eval;
  out.stake = e.freeSpin ? 0.0 : out.totalBet;
  SpinState& after = out.after;
  after = state;
  // -1 stays -1 and the count stops at its largest value; a count below -1 is never counted
  // up towards the small counts of a new player.
  if (countsAsSpin && state.totalSpin >= 0 && state.totalSpin < INT32_MAX) after.totalSpin = state.totalSpin + 1;
  // In the order the credits are shown: the stake, the line win, the scatter prize, the wheel.
  after.balance = state.balance - out.stake;
  after.balance = after.balance + e.lineWin;
  if (e.scatterPrize > 0) after.balance = after.balance + e.scatterPrize;
  if (e.wheelOpens) after.balance = after.balance + e.wheelReward;
  after.series = e.series;
  if (!e.freeSpin && after.series.left > 0) {
    after.series.betIndex = out.betIndex;  // a series plays with the stake that started it
    after.series.lanes = out.lanes;
  }
  if (after.series.left == 0) after.series = FreeSpinSeries{};
  if (e.boosters > 0) after.boosterSeconds = kBoosterSeconds;
}

double PressToEvaluationSeconds(const SpinOutcome& outcome) {
  return ColumnLandingSeconds(kReelCount - 1, outcome.extensions[kReelCount - 1]) + LeadInSeconds(outcome.eval.leadIn);
}

double EvaluationToNextSeconds(const SpinOutcome& outcome) {
  const SpinEvaluation& e = outcome.eval;
  return AfterEvaluationSeconds(e.countUp, e.continuationDelay, e.wheelOpens, e.wheelSeconds);
}

}  // namespace slots
