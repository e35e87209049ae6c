#include "core/shaping.h"

#include <algorithm>

namespace slots {

namespace {

// A player's first spins are generous, later ones much less so. The thresholds are compared
// in single precision, like the draw itself, so a drawn 0.1f counts as "at most 0.10".
SpinPermissions DrawProfile(int32_t totalSpin, float v) {
  SpinPermissions p;
  const PermissionProfile profile = ProfileOf(totalSpin);
  if (profile == PermissionProfile::A) {  // exactly one special permission
    if (v <= 0.10f) p.allowScatter = true;
    else if (v <= 0.25f) p.allowWild = true;
    else if (v <= 0.40f) p.allowBonus = true;
    else if (v <= 0.55f) p.allow2Scatter = true;
    else if (v <= 0.70f) p.allowOther = true;
    p.allowWin = v >= 0.7f;
  } else if (profile == PermissionProfile::B) {  // each permission on its own
    p.allowScatter = v <= 0.6f;
    p.allowWild = v >= 0.87f;
    p.allowBonus = v <= 0.6f;
    p.allow2Scatter = v >= 0.4f;
    p.allowOther = v <= 0.95f;
    p.allowWin = v >= 0.6f;
  } else {  // C: exactly one, and never together with a line win
    if (v <= 0.03f) p.allowScatter = true;
    else if (v <= 0.08f) p.allowWild = true;
    else if (v <= 0.13f) p.allowBonus = true;
    else if (v <= 0.18f) p.allow2Scatter = true;
    else if (v <= 0.23f) p.allowOther = true;
    p.allowWin = v >= 0.9f;
  }
  return p;
}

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

}  // namespace

SpinPermissions RandomStateResult(int32_t totalSpin, float timeCounter, int32_t totalFreeSpins,
                                  Random& random) {
  const float v = random.Value();
  SpinPermissions p = DrawProfile(totalSpin, v);
  if (timeCounter > 0.0f) p.allowOther = false;
  if (totalFreeSpins >= 5) {
    p.allowScatter = false;
  } else if (p.allowScatter) {
    p.allow2Scatter = false;
  }
  return p;
}

SpinPermissions RandomStateResult(ShapingState& state, int32_t totalSpin, float timeCounter,
                                  int32_t totalFreeSpins, Random& random) {
  state.permissions = RandomStateResult(totalSpin, timeCounter, totalFreeSpins, random);
  state.sScatter = 0;
  state.sOther = 0;
  return state.permissions;
}

LandingReport ChangeResult(ShapingState& state, const SymbolTable& table, int32_t column,
                           std::array<int32_t, kRowCount>& tiles, int32_t indexRandom,
                           int32_t soundScatterCount, Random& random) {
  assert(column >= 0 && column < kReelCount && "ChangeResult: column out of range");
  column = std::clamp(column, 0, kReelCount - 1);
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
  const bool earlierEvent =
      (!allow.allowWild && counts.wilds >= 3) || (!allow.allowBonus && counts.bonuses >= 3) ||
      counts.scatters > state.sScatter ||
      (columnHasScatter && (allow.allow2Scatter ? counts.scatters >= 3 : (!allow.allowScatter && counts.scatters >= 2)));
  const int32_t start = earlierEvent ? 0 : base;
  if (earlierEvent) counts = {};
  // The anticipation test runs on every cell visited, but its outcome can only change when a
  // scatter is announced: testing before the first cell and after each announcement is the same.
  Anticipate(state, column, report);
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
        Anticipate(state, column, report);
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

LeadInPlan PlanChangeColumn(const Window& landed, int32_t indexRandom, const SymbolTable& table) {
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

}  // namespace slots
