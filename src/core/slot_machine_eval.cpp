// SlotMachine: the first half of the evaluation as presented (FindMatch): the win lists, the
// expanding-symbol markers, the stake or the free spin, the line win. The payouts half is in
// core/slot_machine_payouts.cpp. Everything shown here was decided at the press; an
// evaluation asked for without a decided spin decides and commits the window on the reels.
#include "base/random.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"

namespace slots {

void SlotMachine::FindMatch(int32_t baseX, int32_t baseY) {
  const auto cellAt = [&](int32_t c, int32_t r) -> Ref<Tile> {
    return lineList[static_cast<size_t>(baseX + c)]->items[static_cast<size_t>(baseY + r)];
  };
  Window shown{};
  for (int32_t c = 0; c < kReelCount; ++c) {
    for (int32_t r = 0; r < kRowCount; ++r) shown[static_cast<size_t>(WindowCell(c, r))] = cellAt(c, r)->GetTileType();
  }

  if (!presenting_) {
    // The cells were set by hand: this window is the spin, with the free spins, bet and mode
    // on show, and it is committed like any other before it is shown.
    SpinState state = CurrentState();
    state.series.left = totalFreeSpins;
    state.series.indexRandom = indexRandom;
    state.series.betIndex = betIndex;
    state.series.lanes = lanes;
    SpinOutcome o;
    o.totalSpin = totalSpin;
    o.permissions = permissions;
    StakeOf(state, o.betIndex, o.lanes, o.bet, o.totalBet);
    o.landed = shown;
    o.eval.series = state.series;
    EvaluateWindow(rules(), o.lanes, o.bet, o.totalBet, shown, rules().table.CountRoles(shown.data(), kWindowCells),
                   keepCheck, Random::Game(), o.eval);
    SettleSpin(state, false, o);
    outcome_ = o;
    Commit(outcome_);
    onCommitted.Invoke(outcome_);
  }
  presenting_ = false;
  const SpinOutcome& o = outcome_;
  const SpinEvaluation& e = o.eval;

  for (const ObjectRef& button : disableWhenSpin) detail::SetInteractable(button, true);
  bingoList.clear();
  typeList.clear();
  countList.clear();
  totalBonus = e.census.totalBonus;
  for (int32_t k = 0; k < e.score.winCount; ++k) {
    const LineWin& win = e.score.wins[static_cast<size_t>(k)];
    bingoList.push_back(win.payline);
    typeList.push_back(win.symbol);
    countList.push_back(win.count);
  }
  const int32_t paying = e.score.winCount;

  if (e.keepCheck) {
    const float markerSeconds = 0.5f * static_cast<float>(paying + 1);
    for (int32_t i = 0; i < std::min(o.lanes, kPaylineCount); ++i) {
      for (int32_t c = 0; c < kReelCount; ++c) {
        Ref<Tile> tile = cellAt(c, PayData::line[i][c]);
        const int32_t t = tile->GetTileType();
        if (t == e.indexRandom || t == wildIndex) tile->ShowChoice(markerSeconds);
      }
    }
  }

  // What the reels show, for observers: it must be what was decided.
  EvaluationRecord record;
  record.totalSpin = o.totalSpin;
  record.permissions = o.permissions;
  record.window = shown;
  record.keepCheck = e.keepCheck;
  record.indexRandom = e.indexRandom;
  record.lanes = o.lanes;
  record.bet = o.bet;
  record.scatters = e.census.scatters;
  record.bonus = e.census.totalBonus;
  record.other = e.census.others;
  record.jackpot = e.jackpot;
  for (int32_t k = 0; k < paying; ++k) {
    const LineWin& win = e.score.wins[static_cast<size_t>(k)];
    const int32_t multiplier = rules().table.Pay(win.symbol, win.count);
    record.lines.push_back({win.payline, win.symbol, win.count, multiplier, multiplier * o.bet});
  }

  if (!e.freeSpin) {
    record.stake = o.stake;
    ShowMoney(shownMoney - o.stake);
  } else {
    record.usedFreeSpin = true;
    --totalFreeSpins;
    SetFreeSpins(totalFreeSpins);
    if (totalFreeSpins <= 0) {
      DisplayFreeSpins(false);
      showTotalWin = true;
    }
  }

  SetWin(e.lineWin);
  ShowMoney(shownMoney + e.lineWin);

  ++stats.evaluations;
  FindMatchPayouts();

  record.freeSpinsLeft = totalFreeSpins;
  onEvaluated.Invoke(record);
}

}  // namespace slots
