// Payline scoring of the stopped window: the census of special symbols and the line wins of
// the active paylines. Plain functions over the fifteen window types (column by column, see
// core/pay_data.h); the machine component charges, pays and shows the result, the simulator
// sums it. No allocation, no random draws.
//
// Normal mode reads lines left to right from reel 0: the line symbol is the first non-wild
// cell, wilds stand in for it, a scatter ends the run. Expanding-symbol mode (after the
// free-spin symbol was spread over whole reels) counts every wild or expanding-symbol cell of
// the line wherever it stands.
#pragma once

#include <array>
#include <cstdint>

#include "core/pay_data.h"

namespace slots {

// Counts over all fifteen window cells.
struct WindowCensus {
  int32_t scatters = 0;
  int32_t totalBonus = 0;
  int32_t others = 0;
};

WindowCensus CountWindow(const Window& window, const SymbolTable& table);

struct LineWin {
  int32_t payline = 0;  // 0..8 (`bingoList`)
  int32_t symbol = 0;   // the symbol the line pays for (`typeList`)
  int32_t count = 0;    // symbols counted, 2..5 (`countList`)
};

struct LineScore {
  std::array<LineWin, kPaylineCount> wins{};  // paying lines, in payline order
  int32_t winCount = 0;
  double lineTotal = 0.0;  // sum of the multipliers; the line win is lineTotal * bet
  bool jackpot = false;    // an active payline holds five wilds
};

// Scores paylines 0..lanes-1 (lanes is clamped to 0..9). keepCheck selects expanding-symbol
// mode, in which an indexRandom below 0 pays nothing. A line pays when its pay entry is at
// least 1; the jackpot line is also scored like any other.
LineScore ScorePaylines(const Window& window, int32_t lanes, bool keepCheck, int32_t indexRandom,
                        const SymbolTable& table);

// Both halves of the scoring, for callers that want them together.
struct WindowScore {
  WindowCensus census;
  LineScore lines;
};

inline WindowScore ScoreWindow(const Window& window, int32_t lanes, bool keepCheck,
                               int32_t indexRandom, const SymbolTable& table) {
  return {CountWindow(window, table), ScorePaylines(window, lanes, keepCheck, indexRandom, table)};
}

}  // namespace slots
