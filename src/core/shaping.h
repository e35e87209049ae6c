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
  // ChangeResult's running sum of SymbolTable::roleLane over the landed cells, valid while
  // landedRolesCount equals resultCount (it recounts otherwise, so a state built by hand needs
  // nothing here). Code that rewrites landed cells between two landings must set
  // landedRolesCount to -1.
  uint64_t landedRoles = 0;
  int32_t landedRolesCount = -1;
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
// capped when they landed. Inline, below: the simulator lands millions of columns a second.
inline LandingReport ChangeResult(ShapingState& state, const SymbolTable& table, int32_t column,
                                  std::array<int32_t, kRowCount>& tiles, int32_t indexRandom,
                                  int32_t soundScatterCount, Random& random);

// The same rework, step by step as the rules read, from any state. ChangeResult runs it for
// states its programs do not cover (see below), and the programs are read off it.
LandingReport ChangeResultInFull(ShapingState& state, const SymbolTable& table, int32_t column,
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

// --- the landing rework in compiled form --------------------------------------------------
//
// Almost every landing is decided by a few facts: the kind of each of the three cells (plain,
// scatter, wild, Other, bonus), the kind of column (wilds stripped, the line blocker, or
// neither), and four facts the earlier columns and the permissions give (whether an Other may
// stay, whether a wild or a scatter is over its limit, how many more bonus symbols may stay).
// For those landings the outcome is a small program: how many draws, and where each cell's
// final symbol comes from. The programs are read off ChangeResultInFull, once, by running it
// on a made-up machine with scripted draws, so the rules exist only there; a landing then costs
// one table read instead of a chain of data-dependent branches.
namespace landing {

// Cell kinds are the role values (TyleStyle) of the four role symbols, 0 for every other one.
inline constexpr int32_t kKinds = 5;
inline constexpr int32_t kPatterns = kKinds * kKinds * kKinds;  // three cells, row 0 first

enum ColumnKind : int32_t {
  kWildsStay = 0,      // column 3 or 4, or a win permission: no wild stripping, no line blocker
  kWildsStripped = 1,  // columns 0 to 2 without a win permission
  kLineBlocker = 2,    // column 1 without a win permission and no expanding symbol
};
inline constexpr int32_t kColumnKinds = 3;

// A program in 16 bits: bits 0-2 the number of draws; bit 3 set for the line blocker (whose
// last three draws pick the three cells, in order); then three bits per row for where the
// cell's final symbol comes from: kKeep, kFromWild, or kFromDraw + k for the k-th draw.
using Program = uint16_t;
inline constexpr int32_t kKeep = 0, kFromWild = 1, kFromDraw = 2;
inline constexpr int32_t kMaxDraws = 7;
inline constexpr Program kBlockerBit = 1 << 3;
constexpr int32_t Draws(Program p) { return p & 7; }
constexpr int32_t Source(Program p, int32_t row) { return (p >> (4 + 3 * row)) & 7; }

// The facts besides the cells, as a row of the table.
struct Facts {
  int32_t column = kWildsStay;
  bool otherStays = false;     // an Other may stay (allowed, and none met yet this spin)
  bool wildCapped = false;     // a wild landing now makes three while wilds are not allowed
  int32_t bonusRoom = 3;       // bonus symbols that may still stay (3: no limit)
  bool scatterCapped = false;  // a scatter landing now is over the scatter limit

  constexpr int32_t Row() const {
    return (((column * 2 + otherStays) * 2 + wildCapped) * 4 + bonusRoom) * 2 + scatterCapped;
  }
};
inline constexpr int32_t kFactRows = kColumnKinds * 2 * 2 * 4 * 2;
using ProgramTable = std::array<Program, kFactRows * kPatterns>;

const ProgramTable* BuildPrograms();  // built once, on first use
inline const ProgramTable& Programs() {
  static const ProgramTable* const programs = BuildPrograms();
  return *programs;
}

constexpr int32_t LaneCount(uint64_t lanes, TyleStyle role) {
  return SymbolTable::RoleCount(lanes, role);
}

// From the second announced scatter on, the landing column drops its anticipation effect and
// every later column is held back (again).
inline void Anticipate(ShapingState& state, int32_t column, LandingReport& report) {
  if (state.sScatter < 2 || state.wassc[static_cast<size_t>(column)]) return;
  state.wassc[static_cast<size_t>(column)] = true;
  report.hideEffect[static_cast<size_t>(column)] = true;
  for (int32_t k = column + 1; k < kReelCount; ++k) {
    state.wassc[static_cast<size_t>(k)] = true;
    report.showEffect[static_cast<size_t>(k)] = true;
  }
  if (column != kReelCount - 1) report.anticipationSound = true;
}

}  // namespace landing

inline LandingReport ChangeResult(ShapingState& state, const SymbolTable& table, int32_t column,
                                  std::array<int32_t, kRowCount>& tiles, int32_t indexRandom,
                                  int32_t soundScatterCount, Random& random) {
  using namespace landing;
  assert(column >= 0 && column < kReelCount && "ChangeResult: column out of range");
  column = column < 0 ? 0 : (column > kReelCount - 1 ? kReelCount - 1 : column);
  const SpinPermissions& allow = state.permissions;
  const int32_t resultCount = column == 0 ? 0 : state.resultCount;
  // The roles landed so far: the running sum when it covers them, else counted.
  uint64_t landed = 0;
  if (resultCount > 0) {
    landed = state.landedRolesCount == resultCount ? state.landedRoles
                                                   : table.CountRoles(state.result.data(), std::min(resultCount, kWindowCells));
  }
  const int32_t wilds = LaneCount(landed, TyleStyle::Wild);
  const int32_t scatters = LaneCount(landed, TyleStyle::Scatter);
  const int32_t bonuses = LaneCount(landed, TyleStyle::Bonus);
  const int32_t wildLimit = allow.allowWild ? 255 : 2;    // wilds a spin may show
  const int32_t bonusLimit = allow.allowBonus ? 255 : 2;  // bonus symbols a spin may show
  const int32_t scatterLimit = allow.allow2Scatter ? 2 : (allow.allowScatter ? 255 : 1);
  const bool lineBlocker = !allow.allowWin && column == 1 && indexRandom == -1;

  // The programs cover landings after earlier columns within their limits, every scatter
  // announced, on symbols of the table; anything else (only tests make such states) takes
  // the full rework.
  const auto onTable = [](int32_t t) { return static_cast<uint32_t>(t) < static_cast<uint32_t>(kMaxSymbols); };
  bool covered = table.normalCount > 0;
  covered &= resultCount + kRowCount <= kWindowCells;
  covered &= onTable(tiles[0]) & onTable(tiles[1]) & onTable(tiles[2]);
  covered &= (wilds <= wildLimit) & (bonuses <= bonusLimit) & (scatters <= scatterLimit) & (scatters <= state.sScatter);
  if (lineBlocker) {
    covered &= resultCount >= kRowCount && onTable(state.result[0]) && onTable(state.result[1]) && onTable(state.result[2]);
  }
  if (!covered) return ChangeResultInFull(state, table, column, tiles, indexRandom, soundScatterCount, random);

  Facts facts;
  if (!allow.allowWin && column <= 2) facts.column = lineBlocker ? kLineBlocker : kWildsStripped;
  facts.otherStays = allow.allowOther & (state.sOther == 0);
  facts.wildCapped = wilds == wildLimit;
  facts.bonusRoom = std::min(3, bonusLimit - bonuses);
  facts.scatterCapped = scatters == scatterLimit;
  const auto kind = [&](int32_t t) { return int32_t{table.kindOf[static_cast<size_t>(t)]}; };
  const int32_t pattern = (kind(tiles[0]) * kKinds + kind(tiles[1])) * kKinds + kind(tiles[2]);
  const Program program = Programs()[static_cast<size_t>(facts.Row() * kPatterns + pattern)];
  const auto lanes = [&](const std::array<int32_t, kRowCount>& cells) {
    return table.roleLane[static_cast<size_t>(cells[0])] + table.roleLane[static_cast<size_t>(cells[1])] +
           table.roleLane[static_cast<size_t>(cells[2])];
  };
  const int32_t others = LaneCount(lanes(tiles), TyleStyle::Other);

  // Run the program: its draws in order, then each cell from its source.
  const int32_t draws = Draws(program);
  if (program & kBlockerBit) {
    for (int32_t k = 0; k < draws - kRowCount; ++k) (void)RandomType(table, random);
    // The candidates: the Normal symbols column 0 does not show.
    const uint32_t shown = (1u << state.result[0]) | (1u << state.result[1]) | (1u << state.result[2]);
    std::array<int32_t, kMaxSymbols> candidates;
    int32_t count = 0;
    for (int32_t n = 0; n < table.normalCount; ++n) {
      const int32_t j = table.normals[static_cast<size_t>(n)];
      candidates[static_cast<size_t>(count)] = j;
      count += ((shown >> j) & 1u) == 0;
    }
    assert(count > 0 && "ChangeResult: no Normal symbol left for the line blocker");
    if (count > 0) {
      for (int32_t& type : tiles) type = candidates[static_cast<size_t>(random.Range(0, count))];
    }
  } else {
    std::array<int32_t, kFromDraw + kMaxDraws> from;
    from[kFromWild] = table.wildIndex;
    for (int32_t k = 0; k < draws; ++k) from[static_cast<size_t>(kFromDraw + k)] = RandomType(table, random);
    for (int32_t r = 0; r < kRowCount; ++r) {
      from[kKeep] = tiles[static_cast<size_t>(r)];
      tiles[static_cast<size_t>(r)] = from[static_cast<size_t>(Source(program, r))];
    }
  }

  state.sOther += others;
  state.resultCount = resultCount + kRowCount;
  for (int32_t r = 0; r < kRowCount; ++r) state.result[static_cast<size_t>(resultCount + r)] = tiles[static_cast<size_t>(r)];
  const uint64_t kept = lanes(tiles);
  state.landedRoles = landed + kept;
  state.landedRolesCount = state.resultCount;

  LandingReport report;
  // A kept scatter is announced (every earlier one was).
  if (LaneCount(kept, TyleStyle::Scatter) > 0 && scatters == state.sScatter) {
    if (soundScatterCount > 0) {
      report.scatterClips[0] = std::clamp(state.sScatter, 0, soundScatterCount - 1);
      report.scatterClipCount = 1;
    }
    ++state.sScatter;
  }
  Anticipate(state, column, report);
  report.lastColumn = column == kReelCount - 1;
  return report;
}

}  // namespace slots
