#include "win/scoring.h"

#include <algorithm>

namespace slots {

namespace {

struct Line {
  std::array<int32_t, kReelCount> cells;
};

Line ReadLine(const Window& window, int32_t payline) {
  Line line{};
  for (int32_t c = 0; c < kReelCount; ++c) {
    line.cells[static_cast<size_t>(c)] = window[static_cast<size_t>(WindowCell(c, PayData::line[payline][c]))];
  }
  return line;
}

// Normal mode: a line pays only from two cells on, so when the first two columns share no
// symbol and hold no wild, every line stops after its first cell and nothing pays (no five-wild
// line either). Most spins look like that; the test is a handful of compares and no branch.
bool NoLineCanPay(const Window& window, int32_t wild) {
  bool meet = false;
  for (int32_t a = 0; a < kRowCount; ++a) {
    const int32_t first = window[static_cast<size_t>(WindowCell(0, a))];
    meet |= first == wild;
    for (int32_t b = 0; b < kRowCount; ++b) meet |= first == window[static_cast<size_t>(WindowCell(1, b))];
  }
  for (int32_t b = 0; b < kRowCount; ++b) meet |= window[static_cast<size_t>(WindowCell(1, b))] == wild;
  return !meet;
}

}  // namespace

WindowCensus CountWindow(const Window& window, const SymbolTable& table) {
  const uint64_t sum = table.CountRoles(window.data(), kWindowCells);
  return {SymbolTable::RoleCount(sum, TyleStyle::Scatter), SymbolTable::RoleCount(sum, TyleStyle::Bonus),
          SymbolTable::RoleCount(sum, TyleStyle::Other)};
}

LineScore ScorePaylines(const Window& window, int32_t lanes, bool keepCheck, int32_t indexRandom,
                        const SymbolTable& table) {
  LineScore score;
  const int32_t wild = table.wildIndex;
  lanes = std::clamp(lanes, 0, kPaylineCount);
  if (keepCheck && indexRandom < 0) return score;
  if (!keepCheck && NoLineCanPay(window, wild)) return score;

  for (int32_t i = 0; i < lanes; ++i) {
    const Line line = ReadLine(window, i);
    int32_t symbol = 0;
    int32_t count = 0;
    if (!keepCheck) {
      // Line symbol: the first cell that is not wild; the wild itself when all five are.
      int32_t first = 0;
      while (first < kReelCount && line.cells[static_cast<size_t>(first)] == wild) ++first;
      const bool allWild = first == kReelCount;
      symbol = allWild ? wild : line.cells[static_cast<size_t>(first)];
      count = 1;
      for (int32_t c = 1; c < kReelCount; ++c) {
        const int32_t s = line.cells[static_cast<size_t>(c)];
        if (s == table.scatterIndex || (s != wild && s != symbol)) break;
        ++count;
      }
      if (allWild) score.jackpot = true;
    } else {
      symbol = indexRandom;
      int32_t wilds = 0;
      for (const int32_t s : line.cells) {
        wilds += s == wild;
        count += s == wild || s == indexRandom;
      }
      if (indexRandom == wild && wilds == kReelCount) score.jackpot = true;
    }
    if (count < 2) continue;
    const int32_t pay = table.Pay(symbol, count);
    if (pay < 1) continue;
    score.wins[static_cast<size_t>(score.winCount++)] = {i, symbol, count};
    score.lineTotal += pay;
  }
  return score;
}

}  // namespace slots
