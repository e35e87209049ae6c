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

#include <algorithm>
#include <array>
#include <bit>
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
  // ChangeResult's census of result[0, censusCount): SymbolTable::CountRoles of those cells.
  // ChangeResult uses it when censusCount equals resultCount at a landing, and counts afresh
  // otherwise; code that edits landed cells of `result` between two landings of a spin must
  // set censusCount to -1.
  uint64_t census = 0;
  int32_t censusCount = -1;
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

namespace detail {

// First of the landing column's three cells (starting at `base` in result) holding `type`.
inline int32_t FirstInColumn(const Window& result, int32_t base, int32_t type) {
  for (int32_t r = 0; r < kRowCount; ++r) {
    if (result[static_cast<size_t>(base + r)] == type) return base + r;
  }
  return -1;
}

// Index of the n-th (from 0) set bit of `bits`, which has more than n set bits.
inline int32_t NthSetBit(uint32_t bits, int32_t n) {
  for (; n > 0; --n) bits &= bits - 1;
  return std::countr_zero(bits);
}

struct WalkCounts {
  int32_t wilds = 0;
  int32_t scatters = 0;
  int32_t bonuses = 0;
};

// From the second announced scatter on, the landing column drops its anticipation effect and
// every later column is held back (again).
inline void Anticipate(ShapingState& state, int32_t column, LandingReport& report) {
  if (state.sScatter < 2 || state.wassc[static_cast<size_t>(column)]) [[likely]] return;
  state.wassc[static_cast<size_t>(column)] = true;
  report.hideEffect[static_cast<size_t>(column)] = true;
  for (int32_t k = column + 1; k < kReelCount; ++k) {
    state.wassc[static_cast<size_t>(k)] = true;
    report.showEffect[static_cast<size_t>(k)] = true;
  }
  if (column != kReelCount - 1) report.anticipationSound = true;
}

// ChangeResult itself, in the header so that a caller landing the columns in a loop (the
// simulator) gets it inlined and specialised per column.
inline LandingReport ChangeResultInline(ShapingState& state, const SymbolTable& table, int32_t column,
                                        std::array<int32_t, kRowCount>& tiles, int32_t indexRandom,
                                        int32_t soundScatterCount, Random& random) {
  assert(column >= 0 && column < kReelCount && "ChangeResult: column out of range");
  column = std::clamp(column, 0, kReelCount - 1);
  const SpinPermissions& allow = state.permissions;
  const int32_t wild = table.wildIndex;
  const int32_t scatter = table.scatterIndex;
  LandingReport report;

  // Most columns land without some of the special symbols. `landed` tells which roles the
  // three cells hold (kUnknownLane for a type that is no symbol index); each step below that
  // can only act on a role the column does not hold is skipped. Replacements are always
  // Normal, so the steps never add a role and the test taken here stays valid for every
  // later step.
  const uint64_t landed = table.LaneOrUnknown(tiles[0]) | table.LaneOrUnknown(tiles[1]) | table.LaneOrUnknown(tiles[2]);
  constexpr uint64_t kUnknown = SymbolTable::kUnknownLane;
  constexpr uint64_t kWildLane = SymbolTable::LaneOf(TyleStyle::Wild) | kUnknown;
  constexpr uint64_t kPrePassLanes =
      SymbolTable::LaneOf(TyleStyle::Scatter) | SymbolTable::LaneOf(TyleStyle::Other) | kUnknown;

  // 1. A column keeps at most its first scatter; a spin keeps at most one Other, if allowed.
  if (landed & kPrePassLanes) {
    int32_t columnScatters = 0;
    for (int32_t& type : tiles) {
      if (type == scatter && ++columnScatters >= 2) type = RandomType(table, random);
      if (type == table.otherIndex) {
        ++state.sOther;
        if (!allow.allowOther || state.sOther >= 2) type = RandomType(table, random);
      }
    }
  }

  // 2.
  if (column == 0) state.resultCount = 0;

  // 3. Without a win permission the first three columns show no wild.
  if (column <= 2 && !allow.allowWin && (landed & kWildLane)) {
    for (int32_t& type : tiles) {
      if (type == wild) type = RandomType(table, random);
    }
  }

  // 4. Line blocker: column 1 shares no symbol with column 0, so nothing can pay from reel 0.
  // The candidates are the Normal symbols, in table order, minus those column 0 shows: a bit
  // set over symbol indices, whose pick-th set bit is the pick-th candidate.
  if (column == 1 && !allow.allowWin && indexRandom == -1) {
    uint32_t shown = 0;
    const int32_t firstColumn = std::min(state.resultCount, kRowCount);
    for (int32_t i = 0; i < firstColumn; ++i) {
      const auto t = static_cast<uint32_t>(state.result[static_cast<size_t>(i)]);
      shown |= t < static_cast<uint32_t>(kMaxSymbols) ? uint32_t{1} << t : 0u;
    }
    const uint32_t candidates = table.normalMask & ~shown;
    int32_t count = table.normalCount;
    for (uint32_t gone = table.normalMask & shown; gone != 0; gone &= gone - 1) --count;
    assert(count > 0 && "ChangeResult: no Normal symbol left for the line blocker");
    if (count > 0) {
      for (int32_t& type : tiles) {
        const int32_t pick = random.Range(0, count);
        assert(pick >= 0 && pick < count && "ChangeResult: line blocker draw out of range");
        type = NthSetBit(candidates, pick);
      }
    }
  }

  // 5. A wild only ever shows in the middle row.
  if (landed & kWildLane) {
    const bool wildTop = tiles[0] == wild;
    const bool wildBottom = tiles[2] == wild;
    if (wildTop) {
      tiles[0] = RandomType(table, random);
      tiles[1] = wild;
    }
    if (wildBottom) {
      tiles[2] = RandomType(table, random);
      tiles[1] = wild;
    }
  }

  // 6.
  assert(state.resultCount + kRowCount <= kWindowCells && "ChangeResult: more than five landings");
  if (state.resultCount + kRowCount > kWindowCells) state.resultCount = kWindowCells - kRowCount;
  const int32_t base = state.resultCount;
  for (int32_t r = 0; r < kRowCount; ++r) state.result[static_cast<size_t>(base + r)] = tiles[static_cast<size_t>(r)];
  state.resultCount = base + kRowCount;

  // 7. Walk everything landed so far, from column 0. Earlier columns were capped at their own
  // landing, so normally their cells only feed the running counts: when no cap, announcement or
  // anticipation can fire before the landing column is reached, the walk starts there with the
  // counts of the earlier cells (the same outcome, without branching on every earlier cell).
  // Anything else walks every cell. The counts of the earlier cells come from the census
  // this function left at the previous landing, when it still covers exactly those cells.
  const uint64_t earlier = state.censusCount == base ? state.census : table.CountRoles(state.result.data(), base);
  WalkCounts counts{SymbolTable::RoleCount(earlier, TyleStyle::Wild), SymbolTable::RoleCount(earlier, TyleStyle::Scatter),
                    SymbolTable::RoleCount(earlier, TyleStyle::Bonus)};
  const bool columnHasScatter = FirstInColumn(state.result, base, scatter) >= 0;
  const bool earlierEvent =
      (!allow.allowWild && counts.wilds >= 3) || (!allow.allowBonus && counts.bonuses >= 3) ||
      counts.scatters > state.sScatter ||
      (columnHasScatter && (allow.allow2Scatter ? counts.scatters >= 3 : (!allow.allowScatter && counts.scatters >= 2)));
  const int32_t start = earlierEvent ? 0 : base;
  if (earlierEvent) counts = {};
  // The anticipation test runs on every cell visited, but its outcome can only change when a
  // scatter is announced: testing before the first cell and after each announcement is the same.
  Anticipate(state, column, report);
  // Walking only the landing column acts on nothing when it holds no wild, scatter or bonus.
  constexpr uint64_t kWalkLanes = SymbolTable::LaneOf(TyleStyle::Wild) | SymbolTable::LaneOf(TyleStyle::Scatter) |
                                  SymbolTable::LaneOf(TyleStyle::Bonus) | kUnknown;
  const bool walk = earlierEvent || (landed & kWalkLanes);
  for (int32_t i = walk ? start : state.resultCount; i < state.resultCount; ++i) {
    const int32_t t = state.result[static_cast<size_t>(i)];

    if (t == wild && ++counts.wilds >= 3 && !allow.allowWild) {
      const int32_t cell = FirstInColumn(state.result, base, t);
      if (cell >= 0) state.result[static_cast<size_t>(cell)] = RandomType(table, random);
    }

    if (t == scatter) {
      const int32_t k = counts.scatters + 1;
      const bool capped = allow.allow2Scatter ? k >= 3 : (k >= 2 && !allow.allowScatter);
      const int32_t cell = capped ? FirstInColumn(state.result, base, scatter) : -1;
      if (cell >= 0) {
        state.result[static_cast<size_t>(cell)] = RandomType(table, random);
        counts.scatters = k - 1;
      } else {
        counts.scatters = k;
      }
      if (counts.scatters > state.sScatter) {
        if (soundScatterCount > 0 && report.scatterClipCount < static_cast<int32_t>(report.scatterClips.size())) {
          report.scatterClips[static_cast<size_t>(report.scatterClipCount++)] =
              std::clamp(state.sScatter, 0, soundScatterCount - 1);
        }
        ++state.sScatter;
        Anticipate(state, column, report);
      }
    }

    if (t == table.bonusIndex && ++counts.bonuses >= 3 && !allow.allowBonus) {
      const int32_t cell = FirstInColumn(state.result, base, t);
      if (cell >= 0) state.result[static_cast<size_t>(cell)] = RandomType(table, random);
    }
  }

  for (int32_t r = 0; r < kRowCount; ++r) tiles[static_cast<size_t>(r)] = state.result[static_cast<size_t>(base + r)];
  state.census = earlier + table.CountRoles(tiles.data(), kRowCount);
  state.censusCount = state.resultCount;

  // 8.
  report.lastColumn = column == kReelCount - 1;
  return report;
}

}  // namespace detail

}  // namespace slots
