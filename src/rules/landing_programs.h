// The landing rework in compiled form: the programs read off ChangeResultInFull, and the run
// that lands a spin's columns with them. Internal to the rules and to callers that land whole
// spins at speed (the simulator); everyone else calls ChangeResult (rules/shaping.h).
//
// The layout ties the cell kinds to the numeric values of TyleStyle; the static_asserts below
// say which. rules/shaping.cpp builds the table; DumpProgram prints one entry for a reader.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>

#include "base/random.h"
#include "rules/pay_data.h"
#include "rules/shaping.h"

namespace slots {

// --- the landing rework in compiled form --------------------------------------------------
//
// Almost every landing is decided by a few facts: the kind of each of the three cells (plain,
// scatter, wild, Other, bonus), the kind of column (wilds stripped, the line blocker, or
// neither), and four facts the earlier columns and the permissions give (whether an Other may
// stay, whether a wild or a scatter is over its limit, how many more bonus symbols may stay).
// For those landings the outcome is a small program: how many draws, and where each cell's
// final symbol comes from. The programs are read off ChangeResultInFull, once, by running it
// on a made-up machine with scripted draws, so the rules exist only there; a landing then costs
// one table read and a few masks instead of a chain of data-dependent branches.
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

// A column's three cells in one word: five bits per row (symbols are below kMaxSymbols = 32),
// row 0 lowest.
using Cells = uint32_t;
inline constexpr int32_t kCellBits = 5;
inline constexpr Cells kCellMask = (1u << kCellBits) - 1u;
inline constexpr Cells kEveryRow = 1u | 1u << kCellBits | 1u << (2 * kCellBits);  // times a symbol: it in every row
inline constexpr Cells kColumnMask = kCellMask * kEveryRow;
constexpr Cells Pack(int32_t row0, int32_t row1, int32_t row2) {
  return static_cast<Cells>(row0) | static_cast<Cells>(row1) << kCellBits | static_cast<Cells>(row2) << (2 * kCellBits);
}
constexpr int32_t CellOf(Cells cells, int32_t row) {
  return static_cast<int32_t>((cells >> (kCellBits * row)) & kCellMask);
}

// A program. `meta`: bits 0-2 the number of draws; bit 3 set for the line blocker (whose last
// three draws pick the three cells, in order); bit 4 set when an Other is among the landed
// symbols, bits 5-7 how many; bits 8-39 the role lanes (SymbolTable::roleLane, whose Normal
// lane is always 0) of the three final cells summed; bits 40-48, three per row, where the
// cell's final symbol comes from: kKeep, kFromWild, or kFromDraw + k for the k-th draw. The
// masks (over Cells, five bits set per row) say the same for the common sources: `keepWild`
// the rows that keep their symbol (bits 0-14) and those set to the wild (bits 16-30),
// `draws01` those set to the first draw (bits 0-14) and to the second (bits 16-30). Every
// replacement being a Normal symbol, the roles follow from the program alone.
struct Program {
  uint64_t meta = 0;
  uint32_t keepWild = 0;
  uint32_t draws01 = 0;
};
inline constexpr int32_t kKeep = 0, kFromWild = 1, kFromDraw = 2;
inline constexpr int32_t kMaxDraws = 7;
inline constexpr uint64_t kBlockerBit = 1 << 3;
inline constexpr uint64_t kMeetsOtherBit = 1 << 4;
inline constexpr uint64_t kLaneBits = 0xFFFFFFFF00ULL;
inline constexpr int32_t kMaskShift = 16;  // the second mask of keepWild and draws01
constexpr int32_t Draws(uint64_t meta) { return static_cast<int32_t>(meta & 7); }
constexpr int32_t OthersMet(uint64_t meta) { return static_cast<int32_t>((meta >> 5) & 7); }
constexpr uint64_t KeptRoles(uint64_t meta) { return meta & kLaneBits; }
constexpr int32_t Source(uint64_t meta, int32_t row) { return static_cast<int32_t>((meta >> (40 + 3 * row)) & 7); }

// The facts besides the cells, as a row of the table.
struct Facts {
  int32_t column = kWildsStay;
  bool otherStays = false;     // an Other may stay (allowed, and none met yet this spin)
  bool wildCapped = false;     // a wild landing now makes three while wilds are not allowed
  int32_t bonusRoom = 3;       // bonus symbols that may still stay (3: no limit)
  bool scatterCapped = false;  // a scatter landing now is over the scatter limit

  // Bit 0 scatterCapped, bit 1 wildCapped, bits 2-3 3 - bonusRoom, bit 4 otherStays, then the
  // column kind: the order Land reads them off the role lanes in (see Run::factBias).
  constexpr int32_t Row() const {
    return column * 32 + otherStays * 16 + (3 - bonusRoom) * 4 + wildCapped * 2 + scatterCapped;
  }
};
inline constexpr int32_t kFactRows = kColumnKinds * 2 * 2 * 4 * 2;
// The table is laid out row by row: a row's programs for every pattern are together, and the
// landings of a spin read few rows. Rows are 128 programs apart (the last three unused), so
// finding one is a shift.
inline constexpr int32_t kRowStride = 128;
static_assert(kRowStride >= kPatterns);
using ProgramTable = std::array<Program, kRowStride * kFactRows>;
constexpr int32_t ProgramIndex(int32_t row, int32_t pattern) { return row * kRowStride + pattern; }

const ProgramTable* BuildPrograms();  // built once, on first use
inline const ProgramTable& Programs() {
  static const ProgramTable* const programs = BuildPrograms();
  return *programs;
}

constexpr int32_t LaneCount(uint64_t lanes, TyleStyle role) { return SymbolTable::RoleCount(lanes, role); }

// From the second announced scatter on, every landing holds the later columns back.
constexpr bool HoldsLaterColumnsBack(int32_t sScatter) { return sScatter >= 2; }

// Then the landing column drops its anticipation effect and every later column is held back
// (again), unless the column's flag is still set. `report` may be null.
inline void Anticipate(int32_t sScatter, std::array<bool, kReelCount>& wassc, int32_t column, LandingReport* report) {
  if (!HoldsLaterColumnsBack(sScatter) || wassc[static_cast<size_t>(column)]) return;
  wassc[static_cast<size_t>(column)] = true;
  if (report) report->hideEffect[static_cast<size_t>(column)] = true;
  for (int32_t k = column + 1; k < kReelCount; ++k) {
    wassc[static_cast<size_t>(k)] = true;
    if (report) report->showEffect[static_cast<size_t>(k)] = true;
  }
  if (report && column != kReelCount - 1) report->anticipationSound = true;
}

// One spin's landings as the programs see them: the limits the permissions set, fixed for the
// spin, and the running facts of the columns landed so far. ChangeResult makes one per landing
// from the state; a caller landing whole spins (the simulator) keeps one for the spin.
struct Run {
  static constexpr int32_t kNoLimit = 100;
  int32_t wildLimit = 2;     // wilds a spin may show (kNoLimit: any number)
  int32_t bonusLimit = 2;    // bonus symbols a spin may show
  int32_t scatterLimit = 1;  // scatters a spin may show
  bool stripWilds = false;   // no win permission: columns 0 to 2 show no wild, column 1 blocks
  uint64_t slack = 0;        // per role lane, 127 - limit: a count over it sets the lane's top bit
  uint64_t landed = 0;       // SymbolTable::roleLane summed over the landed cells
  int32_t sOther = 0;        // Other symbols met
  uint32_t firstShown = 0;   // bit mask of the symbols column 0 shows (for the line blocker)
  // Added to `landed`, puts three facts where Land reads them (for covered states, whose counts
  // are within their limits): 128 - limit in the wild and scatter lanes, so that a lane's top
  // bit (23, 15) says capped; 1 in the bonus lane when bonus symbols are limited, so that its
  // low bits (24, 25) hold 3 - bonusRoom. factMask keeps bit 23 and, if limited, 24 and 25
  // once shifted down by 22.
  uint64_t factBias = 0;
  uint32_t factMask = 0;
  int32_t otherRow = 0;               // Facts row term of otherStays: 16 (kMeetsOtherBit) while an Other may stay
  uint32_t wildHigh = 0;              // the wild in every row, shifted to the second mask
  const Program* programs = nullptr;  // Programs(), looked up once per run
};

// Arithmetic rather than conditionals: the permissions change from spin to spin at random.
inline Run RunFor(const SpinPermissions& allow, const SymbolTable& table) {
  Run run;
  run.programs = Programs().data();
  run.wildLimit = 2 + (Run::kNoLimit - 2) * allow.allowWild;
  run.bonusLimit = 2 + (Run::kNoLimit - 2) * allow.allowBonus;
  run.scatterLimit = 1 + allow.allow2Scatter + (Run::kNoLimit - 1) * (allow.allowScatter & !allow.allow2Scatter);
  run.stripWilds = !allow.allowWin;
  const auto lane = [](int32_t value, TyleStyle role) {
    return uint64_t{static_cast<uint32_t>(value)} << (8 * static_cast<int32_t>(role));
  };
  run.slack = lane(127 - run.wildLimit, TyleStyle::Wild) + lane(127 - run.bonusLimit, TyleStyle::Bonus) +
              lane(127 - run.scatterLimit, TyleStyle::Scatter);
  const bool bonusLimited = !allow.allowBonus;
  run.factBias = lane(128 - run.wildLimit, TyleStyle::Wild) + lane(128 - run.scatterLimit, TyleStyle::Scatter) +
                 lane(bonusLimited, TyleStyle::Bonus);
  run.factMask = 2u | (bonusLimited ? 12u : 0u);
  run.otherRow = allow.allowOther ? 16 : 0;
  run.wildHigh = (static_cast<Cells>(table.wildIndex) & kCellMask) * kEveryRow << kMaskShift;
  return run;
}

constexpr bool OnTable(int32_t t) { return static_cast<uint32_t>(t) < static_cast<uint32_t>(kMaxSymbols); }

// Whether the programs cover landing `tiles` now: earlier columns within their limits, exactly
// the scatters among them announced (sScatter), cells on the table, and for the line blocker a
// column 0 on the table that leaves a Normal symbol unshown (`firstUsable`). Anything else
// (only tests make such states) needs ChangeResultInFull.
inline bool Covers(const Run& run, int32_t sScatter, const SymbolTable& table,
                   std::span<const int32_t, kRowCount> tiles, bool lineBlocker, bool firstUsable) {
  bool covered = table.normalCount > 0;
  covered &= OnTable(tiles[0] | tiles[1] | tiles[2]);
  covered &= ((run.landed + run.slack) & 0x8080808080808080ULL) == 0;
  covered &= LaneCount(run.landed, TyleStyle::Scatter) == sScatter;
  covered &= !lineBlocker | firstUsable;
  return covered;
}

// The kinds of three cells as a pattern (the programs' column index).
inline int32_t PatternOf(const SymbolTable& table, std::span<const int32_t, kRowCount> tiles) {
  const auto kind = [&](int32_t t) { return int32_t{table.kindOf[static_cast<size_t>(t)]}; };
  return (kind(tiles[0]) * kKinds + kind(tiles[1])) * kKinds + kind(tiles[2]);
}

// How a landing gets its replacement symbols, in the order the full rework draws them: the
// RandomType picks first, then, for the line blocker, its three picks among the candidates.
// InTurn draws each from the generator as it comes, exactly as the full rework does. A caller
// with a policy of its own (the simulator, which draws ahead) provides the same three calls.
struct InTurn {
  const SymbolTable& table;
  Random& random;

  // The symbols of the first two RandomType picks of a landing that makes `draws` of them,
  // each in every row, the second shifted to the second mask (see Program); only those picks
  // are drawn (the others are returned but not used). Drawn ahead, so that "none, one or two,
  // at random" is not a branch.
  uint32_t FirstTwo(int32_t draws) {
    const Random::Ahead<2> ahead = random.Peek<2>(table.normalCount);
    random.Use(ahead, std::min(draws, 2));
    const auto first = static_cast<Cells>(table.normals[static_cast<size_t>(ahead.value[0])]);
    const auto second = static_cast<Cells>(table.normals[static_cast<size_t>(ahead.value[1])]);
    return first * kEveryRow | second * kEveryRow << kMaskShift;
  }
  // A further RandomType pick.
  int32_t Next() { return RandomType(table, random); }
  // The line blocker: `draws` RandomType picks (overwritten), then one pick per row among the
  // Normal symbols column 0 does not show.
  Cells Blocker(const Run& run, int32_t draws) {
    for (int32_t k = 0; k < draws; ++k) (void)RandomType(table, random);
    std::array<int32_t, kMaxSymbols> candidates;
    int32_t count = 0;
    for (int32_t n = 0; n < table.normalCount; ++n) {
      const int32_t j = table.normals[static_cast<size_t>(n)];
      candidates[static_cast<size_t>(count)] = j;
      count += ((run.firstShown >> j) & 1u) == 0;
    }
    assert(count > 0 && "ChangeResult: no Normal symbol left for the line blocker");
    std::array<int32_t, kRowCount> picked{};
    for (int32_t& type : picked) type = candidates[static_cast<size_t>(random.Range(0, std::max(count, 1)))];
    return Pack(picked[0], picked[1], picked[2]);
  }
};

// The rows of `cells` taken from draws beyond the second (a rare program): makes the picks in
// order and puts them where the program says.
template <class Picks>
Cells PlaceLaterDraws(uint64_t meta, Cells cells, Picks& picks) {
  std::array<int32_t, kMaxDraws> later{};
  for (int32_t k = 2; k < Draws(meta); ++k) later[static_cast<size_t>(k)] = picks.Next();
  for (int32_t r = 0; r < kRowCount; ++r) {
    const int32_t source = Source(meta, r);
    if (source < kFromDraw + 2) continue;
    const int32_t shift = kCellBits * r;
    cells = (cells & ~(kCellMask << shift)) | static_cast<Cells>(later[static_cast<size_t>(source - kFromDraw)])
                                                  << shift;
  }
  return cells;
}

// Lands one covered column: runs its program on `cells` (whose PatternOf is `pattern`), taking
// its replacements from `picks`, and moves the run on (all but firstShown, which a caller
// landing the line blocker sets from column 0). Returns the final cells. Every scatter a
// covered landing keeps is announced: the scatters announced are those of run.landed.
template <class Picks>
inline Cells Land(Run& run, int32_t column, bool lineBlocker, Cells cells, int32_t pattern, Picks& picks) {
  const uint64_t facts = run.landed + run.factBias;
  const int32_t columnKind =
      (run.stripWilds & (column <= 2)) + lineBlocker;  // kWildsStay, kWildsStripped or kLineBlocker
  const int32_t row = columnKind * 32 + run.otherRow + static_cast<int32_t>((facts >> 22) & run.factMask) +
                      static_cast<int32_t>((facts >> 15) & 1);
  const Program program = run.programs[ProgramIndex(row, pattern)];
  const uint64_t meta = program.meta;
  run.sOther += OthersMet(meta);
  static_assert(kMeetsOtherBit == 16, "otherRow is the row term 16 or 0");
  run.otherRow &= ~static_cast<int32_t>(meta);  // an Other met: none may stay

  Cells out;
  if (lineBlocker && (meta & kBlockerBit)) {  // only the line blocker's rows hold its programs
    out = picks.Blocker(run, Draws(meta) - kRowCount);
  } else {
    // Each mask takes its rows from one source: the landed cells and the first pick in the low
    // half, the wild and the second pick in the high half.
    const uint32_t chosen =
        ((cells | run.wildHigh) & program.keepWild) | (picks.FirstTwo(Draws(meta)) & program.draws01);
    out = (chosen | chosen >> kMaskShift) & kColumnMask;
    if (Draws(meta) > 2) out = PlaceLaterDraws(meta, out, picks);
  }

  run.landed += KeptRoles(meta);
  return out;
}

}  // namespace landing

namespace landing {

static_assert(static_cast<int32_t>(TyleStyle::Normal) == 0 && static_cast<int32_t>(TyleStyle::Other) == kKinds - 1,
              "cell kinds are the role values 0 to 4");
static_assert(kMaxSymbols <= (1 << kCellBits), "a symbol fits in a cell's bits");

// One program in words, for a reader: "draws 2; row 0 keep, row 1 wild, row 2 draw 1; ...".
std::string DumpProgram(const Program& program);

}  // namespace landing

}  // namespace slots
