// SlotMachine: the shell around the result-shaping rules (rules/shaping.h). The rules decide;
// this file applies their decisions to the cells, the anticipation effects and the sounds.
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "platform/random.h"
#include "rules/spin_timeline.h"

namespace slots {

void SlotMachine::RandomStateResult() {
  const SpinPermissions p = slots::RandomStateResult(totalSpin, timeCounter, totalFreeSpins, Random::Game());
  allowWild = p.allowWild;
  allowScatter = p.allowScatter;
  allowBonus = p.allowBonus;
  allowOther = p.allowOther;
  allow2Scatter = p.allow2Scatter;
  allowWin = p.allowWin;
  sScatter = 0;
  sOther = 0;
}

int32_t SlotMachine::RandomType() { return slots::RandomType(table_, Random::Game()); }

int32_t SlotMachine::GetColumn(int32_t index) { return slots::GetColumn(table_, index); }

void SlotMachine::ChangeResult(int32_t column, const std::array<Ref<Tile>, 3>& tiles) {
  // The machine's fields are the truth; the rule works on a copy of them and hands back
  // what changed.
  ShapingState state;
  state.permissions = {allowWild, allowScatter, allowBonus, allowOther, allow2Scatter, allowWin};
  state.sScatter = sScatter;
  state.sOther = sOther;
  if (column == 0) result.clear();
  state.resultCount = static_cast<int32_t>(std::min(result.size(), state.result.size()));
  for (int32_t i = 0; i < state.resultCount; ++i) {
    state.result[static_cast<size_t>(i)] = result[static_cast<size_t>(i)]->GetTileType();
  }
  for (size_t c = 0; c < state.wassc.size() && c < wassc.size(); ++c) state.wassc[c] = wassc[c];

  std::array<int32_t, kRowCount> types{};
  for (size_t r = 0; r < tiles.size(); ++r) types[r] = tiles[r]->GetTileType();
  const LandingReport report = slots::ChangeResult(state, table_, column, types, indexRandom,
                                                   static_cast<int32_t>(soundScatter.size()), Random::Game());

  for (size_t r = 0; r < tiles.size(); ++r) {
    if (tiles[r]->GetTileType() != types[r]) tiles[r]->SetTileType(types[r]);
  }
  sScatter = state.sScatter;
  sOther = state.sOther;
  for (size_t c = 0; c < state.wassc.size() && c < wassc.size(); ++c) wassc[c] = state.wassc[c];
  for (const Ref<Tile>& tile : tiles) result.push_back(tile);

  for (int32_t i = 0; i < report.scatterClipCount; ++i) {
    PlayAtCamera(soundScatter[static_cast<size_t>(report.scatterClips[static_cast<size_t>(i)])]);
  }
  for (size_t c = 0; c < objsc.size() && c < static_cast<size_t>(kReelCount); ++c) {
    if (!objsc[c]) continue;
    if (report.hideEffect[c]) objsc[c]->SetActive(false);
    if (report.showEffect[c]) objsc[c]->SetActive(true);
  }
  if (report.anticipationSound && anticipationSound && !anticipationSound->isPlaying()) {
    anticipationSound->Play();
  }

  onColumnLanded.Invoke(column);

  if (report.lastColumn) {
    if (spinSound) spinSound->Stop();
    if (anticipationSound) anticipationSound->Stop();
    StartTask(ChangeColumn(result));
  }
}

Task SlotMachine::ChangeColumn(std::vector<Ref<Tile>> tiles) {
  keepCheck = false;
  co_await WaitSeconds(static_cast<float>(kLeadInSeconds));

  if (indexRandom != -1 && tiles.size() >= static_cast<size_t>(kWindowCells)) {
    Window landed{};
    for (size_t i = 0; i < landed.size(); ++i) landed[i] = tiles[i] ? tiles[i]->GetTileType() : -1;
    const LeadInPlan plan = PlanChangeColumn(landed, indexRandom, table_);
    if (plan.expand) {
      if (plan.awardFreeSpins) {
        totalFreeSpins += PayData::totalFreeSpins;
        CountAward();
        StartTask(FXRandom());
        SetFreeSpins(totalFreeSpins);
        co_await WaitSeconds(PayData::timeShowChoise);
      }
      keepCheck = true;
      for (int32_t i = 0; i < plan.changedCount; ++i) {
        const Ref<Tile>& tile = tiles[static_cast<size_t>(plan.changedCells[static_cast<size_t>(i)])];
        if (!tile) continue;
        tile->SetTileType(indexRandom);
        if (soundRandom.size() > 1) PlayAtCamera(soundRandom[1]);
        co_await WaitSeconds(static_cast<float>(kExpandStepSeconds));
      }
    }
  }

  co_await WaitSeconds(static_cast<float>(kBeforeEvaluationSeconds));
  FindMatch(0, 2);
}

}  // namespace slots
