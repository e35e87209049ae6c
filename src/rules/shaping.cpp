#include "rules/shaping.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "rules/landing_programs.h"

namespace slots {

namespace {

// First of the landing column's three cells (starting at `base` in result) holding `type`.
int32_t FirstInColumn(const Window& result, int32_t base, int32_t type) {
  for (int32_t r = 0; r < kRowCount; ++r) {
    if (result[static_cast<size_t>(base + r)] == type) return base + r;
  }
  return -1;
}

struct WalkCounts {
  int32_t wilds = 0;
  int32_t scatters = 0;
  int32_t bonuses = 0;
};

// Counts of the cells before `end`, without a branch per cell.
WalkCounts CountSpecials(const Window& result, int32_t end, const SymbolTable& table) {
  const uint64_t sum = table.CountRoles(result.data(), end);
  return {SymbolTable::RoleCount(sum, TyleStyle::Wild), SymbolTable::RoleCount(sum, TyleStyle::Scatter),
          SymbolTable::RoleCount(sum, TyleStyle::Bonus)};
}

}  // namespace

// --- the landing programs, read off ChangeResultInFull (rules/landing_programs.h) ---

namespace landing {

namespace {

// The full rework did something a program cannot hold: the rules have changed shape, and the
// program format (landing::Program) must grow with them. No landing can be played meanwhile.
[[noreturn]] void CannotExpress(const char* what) {
  std::fprintf(stderr, "landing programs: %s; ChangeResultInFull no longer fits the programs\n", what);
  std::abort();
}

// Runs the full rework on a made-up machine (sixteen plain symbols, then scatter, wild, Other
// and bonus) in a state that has exactly the given facts, with draw k scripted to give plain
// symbol k, and reads off the program.
Program ReadProgram(const Facts& facts, int32_t pattern) {
  constexpr int32_t kNormals = 16, kS = 16, kW = 17, kO = 18, kB = 19;
  constexpr int32_t kLanded = 10;   // the plain symbol the landing shows
  constexpr int32_t kEarlier = 11;  // filler of the earlier columns
  static const SymbolTable table = [] {
    std::array<TyleStyle, kNormals + 4> roles{};
    std::array<PayRow, kNormals + 4> pays{};
    roles.fill(TyleStyle::Normal);
    roles[kS] = TyleStyle::Scatter;
    roles[kW] = TyleStyle::Wild;
    roles[kO] = TyleStyle::Other;
    roles[kB] = TyleStyle::Bonus;
    return MakeSymbolTable(roles, pays);
  }();

  ShapingState state;
  SpinPermissions& allow = state.permissions;
  int32_t column = 3;
  if (facts.column == kWildsStripped) column = 2;
  if (facts.column == kLineBlocker) column = 1;
  allow.allowWin = facts.column == kWildsStay;
  allow.allowOther = facts.otherStays;
  allow.allowWild = !facts.wildCapped;
  allow.allowBonus = facts.bonusRoom == 3;
  allow.allowScatter = !facts.scatterCapped;

  // Earlier columns. The line blocker's column 0 shows the last three plain symbols, so its
  // candidates are plain symbols 0 to 12 in order and a scripted pick k gives symbol k, as a
  // scripted RandomType does; its other facts do not matter, every cell being replaced.
  state.resultCount = kRowCount * column;
  for (int32_t i = 0; i < state.resultCount; ++i) state.result[static_cast<size_t>(i)] = kEarlier;
  if (facts.column == kLineBlocker) {
    state.result = {13, 14, 15};
  } else {
    int32_t next = 0;
    const auto place = [&](int32_t symbol, int32_t count) {
      for (int32_t n = 0; n < count; ++n) state.result[static_cast<size_t>(next++)] = symbol;
    };
    place(kW, facts.wildCapped ? 2 : 0);
    place(kB, facts.bonusRoom == 3 ? 0 : 2 - facts.bonusRoom);
    place(kS, facts.scatterCapped ? 1 : 0);
    state.sScatter = facts.scatterCapped ? 1 : 0;
  }

  const std::array<int32_t, kKinds> symbolOf = {kLanded, kS, kW, kB, kO};  // by role value
  std::array<int32_t, kRowCount> tiles{};
  for (int32_t r = kRowCount - 1, p = pattern; r >= 0; --r, p /= kKinds) {
    tiles[static_cast<size_t>(r)] = symbolOf[static_cast<size_t>(p % kKinds)];
  }
  const std::array<int32_t, kRowCount> landed = tiles;
  constexpr int32_t kScript = 12;
  Random draws = Random::Scripted({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  ChangeResultInFull(state, table, column, tiles, -1, 1, draws);

  const int32_t used = kScript - static_cast<int32_t>(draws.ScriptLeft());
  if (used > kMaxDraws) CannotExpress("more draws than a program holds");
  Program program;
  program.meta = static_cast<uint64_t>(used);
  const uint64_t kept = table.CountRoles(tiles.data(), kRowCount);
  if ((kept & ~kLaneBits) != 0) CannotExpress("a role beyond the lanes a program holds");
  program.meta |= kept;
  const auto others = static_cast<uint64_t>(std::count(landed.begin(), landed.end(), kO));
  program.meta |= others << 5 | (others > 0 ? kMeetsOtherBit : 0);
  if (facts.column == kLineBlocker) {
    for (int32_t r = 0; r < kRowCount; ++r) {
      if (tiles[static_cast<size_t>(r)] != used - kRowCount + r)
        CannotExpress("the line blocker left a cell it did not pick");
    }
    program.meta |= kBlockerBit;
    return program;
  }
  for (int32_t r = 0; r < kRowCount; ++r) {
    const int32_t got = tiles[static_cast<size_t>(r)];
    int32_t source = 0;
    if (got == kW) {
      source = kFromWild;
    } else if (got == landed[static_cast<size_t>(r)]) {
      source = kKeep;
    } else if (got >= 0 && got < used && kFromDraw + got <= 7) {
      source = kFromDraw + got;
    } else {
      CannotExpress("a cell's symbol comes from neither the landing, the wild nor a draw");
    }
    program.meta |= static_cast<uint64_t>(source) << (40 + 3 * r);
    const uint32_t rowMask = kCellMask << (kCellBits * r);
    if (source == kKeep) program.keepWild |= rowMask;
    if (source == kFromWild) program.keepWild |= rowMask << kMaskShift;
    if (source == kFromDraw) program.draws01 |= rowMask;
    if (source == kFromDraw + 1) program.draws01 |= rowMask << kMaskShift;
  }
  return program;
}

}  // namespace

const ProgramTable* BuildPrograms() {
  static const std::unique_ptr<const ProgramTable> programs = [] {
    auto all = std::make_unique<ProgramTable>();
    Facts f;
    for (f.column = 0; f.column < kColumnKinds; ++f.column) {
      for (int32_t other = 0; other < 2; ++other) {
        for (int32_t wild = 0; wild < 2; ++wild) {
          for (f.bonusRoom = 0; f.bonusRoom < 4; ++f.bonusRoom) {
            for (int32_t scatter = 0; scatter < 2; ++scatter) {
              f.otherStays = other;
              f.wildCapped = wild;
              f.scatterCapped = scatter;
              for (int32_t p = 0; p < kPatterns; ++p)
                (*all)[static_cast<size_t>(ProgramIndex(f.Row(), p))] = ReadProgram(f, p);
            }
          }
        }
      }
    }
    return all;
  }();
  return programs.get();
}

}  // namespace landing

LandingReport ChangeResultInFull(ShapingState& state, const SymbolTable& table, int32_t column,
                                 std::array<int32_t, kRowCount>& tiles, int32_t indexRandom, int32_t soundScatterCount,
                                 Random& random) {
  const SpinPermissions& allow = state.permissions;
  const int32_t wild = table.wildIndex;
  const int32_t scatter = table.scatterIndex;
  LandingReport report;

  // 1. A column keeps at most its first scatter; a spin keeps at most one Other, if allowed.
  int32_t columnScatters = 0;
  for (int32_t& type : tiles) {
    if (type == scatter && ++columnScatters >= 2) type = RandomType(table, random);
    if (type == table.otherIndex) {
      ++state.sOther;
      if (!allow.allowOther || state.sOther >= 2) type = RandomType(table, random);
    }
  }

  // 2.
  if (column == 0) state.resultCount = 0;

  // 3. Without a win permission the first three columns show no wild.
  if (column <= 2 && !allow.allowWin) {
    for (int32_t& type : tiles) {
      if (type == wild) type = RandomType(table, random);
    }
  }

  // 4. Line blocker: column 1 shares no symbol with column 0, so nothing can pay from reel 0.
  if (column == 1 && !allow.allowWin && indexRandom == -1) {
    std::array<int32_t, kMaxSymbols> candidates;  // only [0, count) is ever read
    int32_t count = 0;
    const int32_t firstColumn = std::min(state.resultCount, kRowCount);
    for (int32_t n = 0; n < table.normalCount; ++n) {
      const int32_t j = table.normals[static_cast<size_t>(n)];
      bool shown = false;
      for (int32_t i = 0; i < firstColumn; ++i) shown |= state.result[static_cast<size_t>(i)] == j;
      if (!shown) candidates[static_cast<size_t>(count++)] = j;
    }
    assert(count > 0 && "ChangeResult: no Normal symbol left for the line blocker");
    if (count > 0) {
      for (int32_t& type : tiles) {
        const int32_t pick = random.Range(0, count);
        assert(pick >= 0 && pick < count && "ChangeResult: line blocker draw out of range");
        type = candidates[static_cast<size_t>(pick)];
      }
    }
  }

  // 5. A wild only ever shows in the middle row.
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

  // 6.
  assert(state.resultCount + kRowCount <= kWindowCells && "ChangeResult: more than five landings");
  if (state.resultCount + kRowCount > kWindowCells) state.resultCount = kWindowCells - kRowCount;
  const int32_t base = state.resultCount;
  for (int32_t r = 0; r < kRowCount; ++r) state.result[static_cast<size_t>(base + r)] = tiles[static_cast<size_t>(r)];
  state.resultCount += kRowCount;

  // 7. Walk everything landed so far, from column 0. Earlier columns were capped at their own
  // landing, so normally their cells only feed the running counts: when no cap, announcement or
  // anticipation can fire before the landing column is reached, the walk starts there with the
  // counts of the earlier cells (the same outcome, without branching on every earlier cell).
  // Anything else walks every cell.
  WalkCounts counts = CountSpecials(state.result, base, table);
  const bool columnHasScatter = FirstInColumn(state.result, base, scatter) >= 0;
  const bool earlierEvent = (!allow.allowWild && counts.wilds >= 3) || (!allow.allowBonus && counts.bonuses >= 3) ||
                            counts.scatters > state.sScatter ||
                            (columnHasScatter && (allow.allow2Scatter ? counts.scatters >= 3
                                                                      : (!allow.allowScatter && counts.scatters >= 2)));
  const int32_t start = earlierEvent ? 0 : base;
  if (earlierEvent) counts = {};
  // The anticipation test runs on every cell visited, but its outcome can only change when a
  // scatter is announced: testing before the first cell and after each announcement is the same.
  landing::Anticipate(state.sScatter, state.wassc, column, &report);
  for (int32_t i = start; i < state.resultCount; ++i) {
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
        landing::Anticipate(state.sScatter, state.wassc, column, &report);
      }
    }

    if (t == table.bonusIndex && ++counts.bonuses >= 3 && !allow.allowBonus) {
      const int32_t cell = FirstInColumn(state.result, base, t);
      if (cell >= 0) state.result[static_cast<size_t>(cell)] = RandomType(table, random);
    }
  }

  for (int32_t r = 0; r < kRowCount; ++r) tiles[static_cast<size_t>(r)] = state.result[static_cast<size_t>(base + r)];

  // 8.
  report.lastColumn = column == kReelCount - 1;
  return report;
}

LeadInPlan PlanExpansion(const Window& landed, int32_t indexRandom, const SymbolTable& table) {
  LeadInPlan plan;
  if (indexRandom == -1) return plan;

  std::array<bool, kReelCount> holds{};
  int32_t columns = 0;
  int32_t scatters = 0;
  for (int32_t c = 0; c < kReelCount; ++c) {
    for (int32_t r = 0; r < kRowCount; ++r) {
      const int32_t t = landed[static_cast<size_t>(WindowCell(c, r))];
      if (t == indexRandom) holds[static_cast<size_t>(c)] = true;
      if (t == table.scatterIndex) ++scatters;
    }
    if (holds[static_cast<size_t>(c)]) ++columns;
  }
  if (columns < GetColumn(table, indexRandom)) return plan;

  plan.expand = true;
  plan.awardFreeSpins = scatters >= 3;
  for (int32_t c = 0; c < kReelCount; ++c) {
    if (!holds[static_cast<size_t>(c)]) continue;
    for (int32_t r = 0; r < kRowCount; ++r) {
      if (landed[static_cast<size_t>(WindowCell(c, r))] != indexRandom) {
        plan.changedCells[static_cast<size_t>(plan.changedCount++)] = WindowCell(c, r);
      }
    }
  }
  return plan;
}

void ApplyChangeColumn(Window& landed, const LeadInPlan& plan, int32_t indexRandom) {
  for (int32_t i = 0; i < plan.changedCount; ++i) {
    landed[static_cast<size_t>(plan.changedCells[static_cast<size_t>(i)])] = indexRandom;
  }
}

LandingReport ChangeResult(ShapingState& state, const SymbolTable& table, int32_t column,
                           std::array<int32_t, kRowCount>& tiles, int32_t indexRandom, int32_t soundScatterCount,
                           Random& random) {
  using namespace landing;
  if (StepByStepRework())
    return ChangeResultInFull(state, table, column, tiles, indexRandom, soundScatterCount, random);
  assert(column >= 0 && column < kReelCount && "ChangeResult: column out of range");
  column = column < 0 ? 0 : (column > kReelCount - 1 ? kReelCount - 1 : column);
  const int32_t resultCount = column == 0 ? 0 : state.resultCount;
  Run run = RunFor(state.permissions, table);
  run.landed = table.CountRoles(state.result.data(), std::min(resultCount, kWindowCells));
  run.sOther = state.sOther;
  if (run.sOther != 0) run.otherRow = 0;
  const bool lineBlocker = run.stripWilds & (column == 1) & (indexRandom == -1);
  // The line blocker's programs also need a Normal symbol that column 0 does not show (a table
  // of three Normals or fewer can run out of them; the full rework then leaves the cells be).
  bool firstUsable = false;
  if (lineBlocker && resultCount >= kRowCount && OnTable(state.result[0] | state.result[1] | state.result[2])) {
    run.firstShown = (1u << state.result[0]) | (1u << state.result[1]) | (1u << state.result[2]);
    for (int32_t n = 0; n < table.normalCount; ++n)
      firstUsable |= ((run.firstShown >> table.normals[static_cast<size_t>(n)]) & 1u) == 0;
  }
  if (resultCount + kRowCount > kWindowCells || !Covers(run, state.sScatter, table, tiles, lineBlocker, firstUsable)) {
    return ChangeResultInFull(state, table, column, tiles, indexRandom, soundScatterCount, random);
  }

  LandingReport report;
  report.scatterClips[0] = std::clamp(state.sScatter, 0, std::max(soundScatterCount - 1, 0));
  InTurn picks{table, random};
  const Cells out = Land(run, column, lineBlocker, Pack(tiles[0], tiles[1], tiles[2]), PatternOf(table, tiles), picks);
  const int32_t announced = LaneCount(run.landed, TyleStyle::Scatter);
  report.scatterClipCount = (announced != state.sScatter) & (soundScatterCount > 0);
  state.sScatter = announced;
  state.sOther = run.sOther;
  state.resultCount = resultCount + kRowCount;
  for (int32_t r = 0; r < kRowCount; ++r) {
    tiles[static_cast<size_t>(r)] = CellOf(out, r);
    state.result[static_cast<size_t>(resultCount + r)] = tiles[static_cast<size_t>(r)];
  }
  Anticipate(state.sScatter, state.wassc, column, &report);
  report.lastColumn = column == kReelCount - 1;
  return report;
}

namespace {
std::atomic<bool> stepByStep{false};
}  // namespace

void UseStepByStepRework(bool on) { stepByStep.store(on, std::memory_order_relaxed); }
bool StepByStepRework() { return stepByStep.load(std::memory_order_relaxed); }

void PrepareLanding() { (void)landing::Programs(); }

std::string landing::DumpProgram(const Program& program) {
  static constexpr const char* kSources[] = {"keep",   "wild",   "draw 0", "draw 1",
                                             "draw 2", "draw 3", "draw 4", "draw 5"};
  std::string text = "draws " + std::to_string(Draws(program.meta));
  if (program.meta & kBlockerBit) text += ", line blocker";
  if (OthersMet(program.meta) > 0) text += ", meets " + std::to_string(OthersMet(program.meta)) + " Other";
  for (int32_t r = 0; r < kRowCount; ++r)
    text += "; row " + std::to_string(r) + " " + kSources[Source(program.meta, r)];
  return text;
}

}  // namespace slots
