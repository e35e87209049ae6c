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
  return detail::ChangeResultInline(state, table, column, tiles, indexRandom, soundScatterCount, random);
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
