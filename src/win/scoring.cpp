#include "win/scoring.h"

#include <algorithm>

namespace slots {

namespace {

struct Line {
  std::array<int32_t, kReelCount> cells;
};

// Window cell of each payline on each reel, worked out once at compile time.
constexpr auto kLineCells = [] {
  std::array<std::array<int32_t, kReelCount>, kPaylineCount> cells{};
  for (int32_t i = 0; i < kPaylineCount; ++i) {
    for (int32_t c = 0; c < kReelCount; ++c) cells[static_cast<size_t>(i)][static_cast<size_t>(c)] = WindowCell(c, PayData::line[i][c]);
  }
  return cells;
}();

inline Line ReadLine(const Window& window, int32_t payline) {
  const auto& at = kLineCells[static_cast<size_t>(payline)];
  return {{window[static_cast<size_t>(at[0])], window[static_cast<size_t>(at[1])], window[static_cast<size_t>(at[2])],
           window[static_cast<size_t>(at[3])], window[static_cast<size_t>(at[4])]}};
}

// Bit set of the symbols in a column's three cells; false when a cell is no symbol index.
inline bool ColumnSymbols(const Window& window, int32_t column, uint32_t& bits) {
  bits = 0;
  bool valid = true;
  for (int32_t r = 0; r < kRowCount; ++r) {
    const auto t = static_cast<uint32_t>(window[static_cast<size_t>(WindowCell(column, r))]);
    valid &= t < static_cast<uint32_t>(kMaxSymbols);
    bits |= t < static_cast<uint32_t>(kMaxSymbols) ? uint32_t{1} << t : 0u;
  }
  return valid;
}

}  // namespace

WindowCensus CountWindow(const Window& window, const SymbolTable& table) {
  return CensusFromRoles(table.CountRoles(window.data(), kWindowCells));
}

LineScore ScorePaylines(const Window& window, int32_t lanes, bool keepCheck, int32_t indexRandom,
                        const SymbolTable& table) {
  LineScore score;
  const int32_t wild = table.wildIndex;
  lanes = std::clamp(lanes, 0, kPaylineCount);
  if (keepCheck && indexRandom < 0) return score;
  // A normal-mode line counts 2 or more only when its reel 1 cell is a wild or the symbol of
  // its reel 0 cell, or its reel 0 cell is a wild. When reels 0 and 1 share no symbol and show
  // no wild (what the line blocker leaves), no line pays and none is five wilds.
  if (!keepCheck) {
    uint32_t first = 0, second = 0;
    if (ColumnSymbols(window, 0, first) & ColumnSymbols(window, 1, second)) {
      const auto w = static_cast<uint32_t>(wild);
      const uint32_t wildBit = w < static_cast<uint32_t>(kMaxSymbols) ? uint32_t{1} << w : 0u;
      if (((first & second) | ((first | second) & wildBit)) == 0) return score;
    }
  }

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
