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
//   ChangeResultInFull the landing rework step by step; ChangeResult runs compiled programs
//                      read off it (namespace landing, at the end), which callers landing
//                      whole spins (the simulator) use directly through landing::Run
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>

#include "base/random.h"
#include "rules/pay_data.h"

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

// The six permissions as bits (RandomStateBits), for callers that pick by them (the simulator).
namespace permission_bits {
inline constexpr uint32_t kWild = 1, kScatter = 2, kBonus = 4, kOther = 8, k2Scatter = 16, kWin = 32;
inline constexpr uint32_t kSets = 64;
}  // namespace permission_bits

constexpr SpinPermissions PermissionsOf(uint32_t bits) {
  using namespace permission_bits;
  SpinPermissions p;
  p.allowWild = (bits & kWild) != 0;
  p.allowScatter = (bits & kScatter) != 0;
  p.allowBonus = (bits & kBonus) != 0;
  p.allowOther = (bits & kOther) != 0;
  p.allow2Scatter = (bits & k2Scatter) != 0;
  p.allowWin = (bits & kWin) != 0;
  return p;
}

namespace permission_draw {

using namespace permission_bits;

// A player's first spins are generous, later ones much less so. The thresholds are compared
// in single precision, like the draw itself, so a drawn 0.1f counts as "at most 0.10".
//
// Profiles A and C grant exactly one special permission: the first of five ascending
// thresholds that v is at most picks it (none above the fifth). The pick is counted rather
// than branched on, since v is random and a chain of ifs would be mispredicted every few
// spins; !(v <= t) keeps a NaN out of every band, as the chain would.
struct OnePermission {
  std::array<float, 5> thresholds;  // ascending: scatter, wild, bonus, two scatters, other
  float win;                        // allowWin from v >= win
};
constexpr OnePermission kProfileA{{0.10f, 0.25f, 0.40f, 0.55f, 0.70f}, 0.7f};
constexpr OnePermission kProfileC{{0.03f, 0.08f, 0.13f, 0.18f, 0.23f}, 0.9f};
inline constexpr std::array<uint32_t, 6> kBandPermission = {kScatter, kWild, kBonus, k2Scatter, kOther, 0};

inline uint32_t DrawOne(const OnePermission& profile, float v) {
  int32_t band = 0;
  for (const float t : profile.thresholds) band += !(v <= t);
  return kBandPermission[static_cast<size_t>(band)] | (v >= profile.win ? kWin : 0);
}

inline uint32_t DrawProfile(int32_t totalSpin, float v) {
  const PermissionProfile profile = ProfileOf(totalSpin);
  if (profile == PermissionProfile::A) return DrawOne(kProfileA, v);  // exactly one special permission
  if (profile == PermissionProfile::C) return DrawOne(kProfileC, v);  // one, and never with a line win
  // B: each permission on its own
  return (v <= 0.6f ? kScatter : 0) | (v >= 0.87f ? kWild : 0) | (v <= 0.6f ? kBonus : 0) |
         (v >= 0.4f ? k2Scatter : 0) | (v <= 0.95f ? kOther : 0) | (v >= 0.6f ? kWin : 0);
}

}  // namespace permission_draw

// RandomStateResult (below) as bits.
inline uint32_t RandomStateBits(int32_t totalSpin, float timeCounter, int32_t totalFreeSpins, Random& random) {
  using namespace permission_bits;
  const float v = random.Value();
  uint32_t bits = permission_draw::DrawProfile(totalSpin, v);
  if (timeCounter > 0.0f) bits &= ~kOther;
  if (totalFreeSpins >= 5) bits &= ~kScatter;
  if (bits & kScatter) bits &= ~k2Scatter;
  return bits;
}

// Draws the permissions from one value v = random.Value(). Profile by the lifetime spin count
// before this spin: -1 -> A, any other value up to 100 -> B, above 100 -> C. A running booster
// (timeCounter > 0) withholds Other; five or more free spins left withhold allowScatter, and
// otherwise allowScatter replaces allow2Scatter.
inline SpinPermissions RandomStateResult(int32_t totalSpin, float timeCounter, int32_t totalFreeSpins, Random& random) {
  return PermissionsOf(RandomStateBits(totalSpin, timeCounter, totalFreeSpins, random));
}

// The same draw, stored into `state`, which also starts the spin's counters at 0
// (sScatter, sOther). Returns the permissions drawn.
inline SpinPermissions RandomStateResult(ShapingState& state, int32_t totalSpin, float timeCounter,
                                         int32_t totalFreeSpins, Random& random) {
  state.permissions = RandomStateResult(totalSpin, timeCounter, totalFreeSpins, random);
  state.sScatter = 0;
  state.sOther = 0;
  return state.permissions;
}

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
  bool anticipationSound = false;             // start the anticipation loop unless it is already playing
  // The last column landed: stop the reel and anticipation sounds and start the lead-in
  // (PlanChangeColumn over state.result).
  bool lastColumn = false;
};

// Reworks the three visible types of landing column `column` (0..4, rows 0..2 in `tiles`, in
// place) and appends them to state.result (which restarts at column 0). Columns must land in
// order 0..4 within a spin. `indexRandom` is the free-spin series' expanding symbol (-1 for
// none); `soundScatterCount` is the number of entries of the machine's scatter clip list.
// Only `tiles` and the landing column's entries of state.result change; earlier columns were
// capped when they landed. Runs the compiled programs (rules/landing_programs.h) unless the
// step-by-step rework was switched on (UseStepByStepRework); both land alike.
LandingReport ChangeResult(ShapingState& state, const SymbolTable& table, int32_t column,
                           std::array<int32_t, kRowCount>& tiles, int32_t indexRandom, int32_t soundScatterCount,
                           Random& random);

// The same rework, step by step as the rules read, from any state. ChangeResult runs it for
// states its programs do not cover (see below), and the programs are read off it.
LandingReport ChangeResultInFull(ShapingState& state, const SymbolTable& table, int32_t column,
                                 std::array<int32_t, kRowCount>& tiles, int32_t indexRandom, int32_t soundScatterCount,
                                 Random& random);

// The lead-in's decision over the fifteen landed types (state.result after the last column).
struct LeadInPlan {
  bool expand = false;          // the expanding symbol covers enough columns; evaluate with keepCheck
  bool awardFreeSpins = false;  // three or more scatters: award free spins before the expansion
  // Window cells to set to indexRandom, in the order the shell changes them (column, then
  // row); one 0.25 s step and one expansion sound each.
  std::array<int32_t, kWindowCells> changedCells{};
  int32_t changedCount = 0;
};

// PlanChangeColumn while a series runs (indexRandom is not -1).
LeadInPlan PlanExpansion(const Window& landed, int32_t indexRandom, const SymbolTable& table);

// No draws. With indexRandom -1 nothing happens (inline: that is almost every spin).
// Otherwise the symbol expands when the number of columns holding it is at least
// GetColumn(indexRandom), and then every cell of those columns that does not hold it is listed.
inline LeadInPlan PlanChangeColumn(const Window& landed, int32_t indexRandom, const SymbolTable& table) {
  if (indexRandom == -1) return {};
  return PlanExpansion(landed, indexRandom, table);
}

// Sets the plan's cells to indexRandom.
void ApplyChangeColumn(Window& landed, const LeadInPlan& plan, int32_t indexRandom);

// The switch between the two forms of the landing rework, for the whole process: false (the
// default) runs the compiled programs, true runs ChangeResultInFull for every landing. Both
// give the same cells and draws; the switch exists so that tests and the simulator can show it.
void UseStepByStepRework(bool on);
bool StepByStepRework();

// Builds the compiled programs now (a few milliseconds) rather than at the first landing.
void PrepareLanding();

}  // namespace slots
