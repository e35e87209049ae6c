// Payline scoring of the stopped window: the census of special symbols and the line wins of
// the active paylines. Plain functions over the fifteen window types (column by column, see
// rules/pay_data.h); the machine component charges, pays and shows the result, the simulator
// sums it. No allocation, no random draws.
//
// Normal mode reads lines left to right from reel 0: the line symbol is the first non-wild
// cell, wilds stand in for it, a scatter ends the run. Expanding-symbol mode (after the
// free-spin symbol was spread over whole reels) counts every wild or expanding-symbol cell of
// the line wherever it stands.
//
// ScorePaylines runs once per simulated spin, so its common cases are inline here and cost a
// few dozen instructions without data-dependent branches; the full line scoring, needed by
// about one spin in ten, is in scoring.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "rules/pay_data.h"

namespace slots {

// Counts over all fifteen window cells.
struct WindowCensus {
  int32_t scatters = 0;
  int32_t totalBonus = 0;
  int32_t others = 0;
};

// The census of the window's cells whose SymbolTable::roleLane values sum to `roles` (a caller
// that has the sum already, such as the simulator's landing run).
constexpr WindowCensus CensusOfRoles(uint64_t roles) {
  return {SymbolTable::RoleCount(roles, TyleStyle::Scatter), SymbolTable::RoleCount(roles, TyleStyle::Bonus),
          SymbolTable::RoleCount(roles, TyleStyle::Other)};
}

inline WindowCensus CountWindow(const Window& window, const SymbolTable& table) {
  return CensusOfRoles(table.CountRoles(window.data(), kWindowCells));
}

struct LineWin {
  int32_t payline = 0;  // 0..8 (`bingoList`)
  int32_t symbol = 0;   // the symbol the line pays for (`typeList`)
  int32_t count = 0;    // symbols counted, 2..5 (`countList`)
};

struct LineScore {
  std::array<LineWin, kPaylineCount> wins{};  // paying lines, in payline order; the rest zero
  int32_t winCount = 0;
  double lineTotal = 0.0;  // sum of the multipliers; the line win is lineTotal * bet
  bool jackpot = false;    // an active payline holds five wilds
};

namespace detail {

// The bit of a symbol in a 64-bit set. Symbols 64 apart share a bit; that can only send a
// window on to the full scoring, never keep a paying one from it.
constexpr uint64_t SymbolBit(int32_t symbol) { return uint64_t{1} << (static_cast<uint32_t>(symbol) & 63u); }

// The symbols of a column's three cells as a set of SymbolBits.
inline uint64_t ColumnSymbols(const int32_t* cells) {
  return SymbolBit(cells[0]) | SymbolBit(cells[1]) | SymbolBit(cells[2]);
}

// Normal mode pays from two cells on, so a line can pay (or be five wilds) only when its first
// two cells are equal or one of them is wild. When the first two columns share no symbol and
// hold no wild, nothing pays; most spins look like that. `first`, `second`: the ColumnSymbols
// of columns 0 and 1.
inline bool FirstColumnsMayPay(uint64_t first, uint64_t second, int32_t wild) {
  return ((first & second) | ((first | second) & SymbolBit(wild))) != 0;
}

// An all-zero score defined out of line, so that the compiler copies it with a few vector
// moves instead of clearing the 128 bytes with `rep stos`, which costs tens of cycles.
extern const LineScore kNoScore;

// The full scorings behind ScorePaylines: they fill a score that starts as kNoScore. lanes is
// already clamped to 0..9; indexRandom >= 0.
void ScoreNormalLines(const Window& window, int32_t lanes, const SymbolTable& table, LineScore& score);
void ScoreExpandingLines(const Window& window, int32_t lanes, int32_t indexRandom, const SymbolTable& table,
                         LineScore& score);

}  // namespace detail

// Scores paylines 0..lanes-1 (lanes is clamped to 0..9). keepCheck selects expanding-symbol
// mode, in which an indexRandom below 0 pays nothing. A line pays when its pay entry is at
// least 1; the jackpot line is also scored like any other.
inline LineScore ScorePaylines(const Window& window, int32_t lanes, bool keepCheck, int32_t indexRandom,
                               const SymbolTable& table) {
  lanes = std::clamp(lanes, 0, kPaylineCount);
  LineScore score = detail::kNoScore;
  if (keepCheck) {
    if (indexRandom >= 0) detail::ScoreExpandingLines(window, lanes, indexRandom, table, score);
  } else if (detail::FirstColumnsMayPay(detail::ColumnSymbols(window.data()),
                                        detail::ColumnSymbols(window.data() + kRowCount), table.wildIndex)) {
    detail::ScoreNormalLines(window, lanes, table, score);
  }
  return score;
}

// True when ScorePaylines is sure to find no win and no five-wild line on a window whose first
// two columns hold the symbols `first` and `second` (their ColumnSymbols), whatever the line
// count, decided without scoring: a caller can skip the scoring and its result. False says
// nothing.
inline bool CannotPay(uint64_t first, uint64_t second, bool keepCheck, int32_t indexRandom, const SymbolTable& table) {
  return keepCheck ? indexRandom < 0 : !detail::FirstColumnsMayPay(first, second, table.wildIndex);
}
inline uint64_t ColumnSymbols(std::span<const int32_t, kRowCount> cells) { return detail::ColumnSymbols(cells.data()); }

// Both halves of the scoring, for callers that want them together.
struct WindowScore {
  WindowCensus census;
  LineScore lines;
};

inline WindowScore ScoreWindow(const Window& window, int32_t lanes, bool keepCheck, int32_t indexRandom,
                               const SymbolTable& table) {
  return {CountWindow(window, table), ScorePaylines(window, lanes, keepCheck, indexRandom, table)};
}

}  // namespace slots
