// SlotMachine: the scoring half of the evaluation (FindMatch steps 1 to 7): census, payline
// scoring (rules/scoring.h), stake or free spin, line win. The payouts half is in
// core/slot_machine_payouts.cpp.
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "rules/scoring.h"

namespace slots {

void SlotMachine::FindMatch(int32_t baseX, int32_t baseY) {
  for (const ObjectRef& button : disableWhenSpin) detail::SetInteractable(button, true);
  bingoList.clear();
  typeList.clear();
  countList.clear();
  totalBonus = 0;

  const auto cellAt = [&](int32_t c, int32_t r) -> Ref<Tile> {
    return lineList[static_cast<size_t>(baseX + c)]->items[static_cast<size_t>(baseY + r)];
  };
  Window window{};
  for (int32_t c = 0; c < kReelCount; ++c) {
    for (int32_t r = 0; r < kRowCount; ++r) window[static_cast<size_t>(WindowCell(c, r))] = cellAt(c, r)->GetTileType();
  }

  const WindowCensus census = CountWindow(window, table_);
  totalBonus = census.totalBonus;
  const LineScore score = ScorePaylines(window, lanes, keepCheck, indexRandom, table_);
  for (int32_t k = 0; k < score.winCount; ++k) {
    const LineWin& win = score.wins[static_cast<size_t>(k)];
    bingoList.push_back(win.payline);
    typeList.push_back(win.symbol);
    countList.push_back(win.count);
  }
  const int32_t paying = score.winCount;

  if (keepCheck) {
    const float markerSeconds = 0.5f * static_cast<float>(paying + 1);
    for (int32_t i = 0; i < std::min(lanes, kPaylineCount); ++i) {
      for (int32_t c = 0; c < kReelCount; ++c) {
        Ref<Tile> tile = cellAt(c, PayData::line[i][c]);
        const int32_t t = tile->GetTileType();
        if (t == indexRandom || t == wildIndex) tile->ShowChoice(markerSeconds);
      }
    }
  }

  EvaluationRecord record;
  record.totalSpin = spinTotalSpin_;
  record.permissions = {allowWild, allowScatter, allowBonus, allowOther, allow2Scatter, allowWin};
  record.window = window;
  record.keepCheck = keepCheck;
  record.indexRandom = indexRandom;
  record.lanes = lanes;
  record.bet = bet;
  record.scatters = census.scatters;
  record.bonus = census.totalBonus;
  record.other = census.others;
  record.jackpot = score.jackpot;
  for (int32_t k = 0; k < paying; ++k) {
    const LineWin& win = score.wins[static_cast<size_t>(k)];
    const int32_t multiplier = table_.Pay(win.symbol, win.count);
    record.lines.push_back({win.payline, win.symbol, win.count, multiplier, multiplier * bet});
  }

  if (totalFreeSpins <= 0) {
    record.stake = totalBet;
    SetMoney(money - totalBet, CreditKind::Stake);
  } else {
    record.usedFreeSpin = true;
    ++stats.freeSpinsPlayed;
    --totalFreeSpins;
    SetFreeSpins(totalFreeSpins);
    if (totalFreeSpins <= 0) {
      DisplayFreeSpins(false);
      showTotalWin = true;
    }
  }

  const double lineWin = score.lineTotal * bet;
  SetWin(lineWin);
  SetMoney(money + lineWin, CreditKind::Line);

  ++stats.evaluations;
  FindMatchPayouts({score.lineTotal, census.scatters, census.others, score.jackpot, paying});

  record.freeSpinsLeft = totalFreeSpins;
  onEvaluated.Invoke(record);
}

}  // namespace slots
