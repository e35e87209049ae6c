// Result shaping: the rules that decide what a spin may show and rework each landing column
// to stay within that. Plain functions over symbol indices: the machine component applies
// their results to its cells, effects and sounds; the tests and the simulator call them
// directly. Nothing here allocates, and every random draw goes through the `Random` passed in,
// in a fixed order, so a simulator using these functions draws exactly as the scene does.
//
//   RandomStateResult  the spin's outcome permissions, drawn before the reels roll
//   ChangeResult       rework of one landing column, plus what the shell must announce
//   PlanChangeColumn   the evaluation lead-in: expansion of the free-spin symbol
//   RandomType         a uniformly drawn Normal symbol (every "replacement" is one)
//   GetColumn          the fewest matching symbols that pay for a symbol
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "core/pay_data.h"
#include "platform/random.h"

namespace slots {

// What this spin may produce. All false until drawn.
struct SpinPermissions {
  bool allowWild = false;      // more than two wilds may show
  bool allowScatter = false;   // up to one scatter per column may show
  bool allowBonus = false;     // more than two bonus symbols may show
  bool allowOther = false;     // one booster (Other) symbol may show
  bool allow2Scatter = false;  // up to two scatters may show
  bool allowWin = false;       // a line win may form
};

// The machine's per-spin shaping state. `result` holds the types of the cells landed so far,
// column by column (entry WindowCell(c, r)); `resultCount` of them are valid. `wassc[c]` is the
// anticipation flag of column c: ChangeResult sets it, the roll task of column c consumes it
// (clears it when it extends the roll); the shell clears all five when a roll starts.
struct ShapingState {
  SpinPermissions permissions;
  int32_t sScatter = 0;  // scatter landings announced in this spin
  int32_t sOther = 0;    // Other symbols met in this spin
  Window result{};
  int32_t resultCount = 0;
  std::array<bool, kReelCount> wassc{};
};

// The permission profile a lifetime spin count (the count before the spin) selects: A for -1,
// B for any other count up to 100 (a player's first 101 spins), C above.
enum class PermissionProfile : int32_t { A = 0, B = 1, C = 2 };
constexpr PermissionProfile ProfileOf(int32_t totalSpin) {
  if (totalSpin == -1) return PermissionProfile::A;
  if (totalSpin <= 100) return PermissionProfile::B;
  return PermissionProfile::C;
}

// Draws the permissions from one value v = random.Value(). Profile by the lifetime spin count
// before this spin: -1 -> A, any other value up to 100 -> B, above 100 -> C. A running booster
// (timeCounter > 0) withholds Other; five or more free spins left withhold allowScatter, and
// otherwise allowScatter replaces allow2Scatter.
SpinPermissions RandomStateResult(int32_t totalSpin, float timeCounter, int32_t totalFreeSpins,
                                  Random& random);
// The same draw, stored into `state`, which also starts the spin's counters at 0
// (sScatter, sOther). Returns the permissions drawn.
SpinPermissions RandomStateResult(ShapingState& state, int32_t totalSpin, float timeCounter,
                                  int32_t totalFreeSpins, Random& random);

// A uniform choice among the table's Normal symbols (one random.Range draw over their count).
// Returns -1, without drawing, for a table without Normal symbols.
inline int32_t RandomType(const SymbolTable& table, Random& random) {
  assert(table.normalCount > 0 && "RandomType: the symbol table has no Normal symbol");
  if (table.normalCount <= 0) return -1;
  const int32_t pick = random.Range(0, table.normalCount);
  assert(pick >= 0 && pick < table.normalCount && "RandomType: draw outside the Normal symbols");
  return table.normals[static_cast<size_t>(pick)];
}

// The smallest count k + 1 with tylePay[k] > 0; 3 when nothing pays or `index` is not a symbol.
inline int32_t GetColumn(const SymbolTable& table, int32_t index) {
  if (!table.Contains(index)) return 3;
  const PayRow& pays = table.tylePay[static_cast<size_t>(index)];
  for (int32_t k = 0; k < kPayEntries; ++k) {
    if (pays[static_cast<size_t>(k)] > 0) return k + 1;
  }
  return 3;
}

// What the shell must do after one landing, in addition to showing the reworked symbols.
struct LandingReport {
  // Clips of the machine's scatter list to play, in order (already clamped to its last entry).
  // A landing announces at most one new scatter when every column went through ChangeResult.
  std::array<int32_t, kReelCount> scatterClips{};
  int32_t scatterClipCount = 0;
  std::array<bool, kReelCount> hideEffect{};  // hide the column's anticipation effect
  std::array<bool, kReelCount> showEffect{};  // show the column's anticipation effect
  bool anticipationSound = false;  // start the anticipation loop unless it is already playing
  // The last column landed: stop the reel and anticipation sounds and start the lead-in
  // (PlanChangeColumn over state.result).
  bool lastColumn = false;
};

// Reworks the three visible types of landing column `column` (0..4, rows 0..2 in `tiles`, in
// place) and appends them to state.result (which restarts at column 0). Columns must land in
// order 0..4 within a spin. `indexRandom` is the free-spin series' expanding symbol (-1 for
// none); `soundScatterCount` is the number of entries of the machine's scatter clip list.
// Only `tiles` and the landing column's entries of state.result change; earlier columns were
// capped when they landed.
LandingReport ChangeResult(ShapingState& state, const SymbolTable& table, int32_t column,
                           std::array<int32_t, kRowCount>& tiles, int32_t indexRandom,
                           int32_t soundScatterCount, Random& random);

// The lead-in's decision over the fifteen landed types (state.result after the last column).
struct LeadInPlan {
  bool expand = false;          // the expanding symbol covers enough columns; evaluate with keepCheck
  bool awardFreeSpins = false;  // three or more scatters: award free spins before the expansion
  // Window cells to set to indexRandom, in the order the shell changes them (column, then
  // row); one 0.25 s step and one expansion sound each.
  std::array<int32_t, kWindowCells> changedCells{};
  int32_t changedCount = 0;
};

// No draws. With indexRandom -1 nothing happens. Otherwise the symbol expands when the number
// of columns holding it is at least GetColumn(indexRandom), and then every cell of those
// columns that does not hold it is listed.
LeadInPlan PlanChangeColumn(const Window& landed, int32_t indexRandom, const SymbolTable& table);

// Sets the plan's cells to indexRandom.
void ApplyChangeColumn(Window& landed, const LeadInPlan& plan, int32_t indexRandom);

}  // namespace slots
