// SlotMachine: the landings and the evaluation lead-in as the player sees them. The spin was
// decided at the press (rules/spin.h); each column's landing step shows that column's decided
// cells, sounds and anticipation, and the lead-in shows the decided expansion.
#include "base/random.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "rules/spin_timeline.h"

namespace slots {

int32_t SlotMachine::RandomType() { return slots::RandomType(rules().table, Random::Game()); }

int32_t SlotMachine::GetColumn(int32_t index) { return slots::GetColumn(rules().table, index); }

void SlotMachine::ChangeResult(int32_t column, const std::array<Ref<Tile>, 3>& tiles) {
  // A roll without a decided spin (a scene that rolls the reels itself) shows what it rolled.
  if (!presenting_ || column < 0 || column >= kReelCount) return;
  const ColumnLanding& landing = outcome_.columns[static_cast<size_t>(column)];
  for (size_t r = 0; r < tiles.size(); ++r) {
    if (tiles[r] && tiles[r]->GetTileType() != landing.cells[r]) tiles[r]->SetTileType(landing.cells[r]);
  }
  // The later columns this landing holds back extend their rolls when they next step.
  for (size_t k = 0; k < landing.holdBack.size() && k < wassc.size(); ++k) {
    if (landing.holdBack[k]) wassc[k] = true;
  }

  const LandingReport& report = landing.report;
  for (int32_t i = 0; i < report.scatterClipCount; ++i) {
    const auto clip = static_cast<size_t>(report.scatterClips[static_cast<size_t>(i)]);
    if (clip < soundScatter.size()) PlayAtCamera(soundScatter[clip]);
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
    std::vector<Ref<Tile>> window;
    for (const Ref<Line>& line : lineList) {
      for (int32_t r = 0; r < kRowCount; ++r)
        window.push_back(line ? line->items[static_cast<size_t>(r + 2)] : Ref<Tile>());
    }
    StartTask(ChangeColumn(std::move(window)));
  }
}

Task SlotMachine::ChangeColumn(std::vector<Ref<Tile>> tiles) {
  keepCheck = false;
  co_await WaitSeconds(static_cast<float>(kLeadInSeconds));

  const SpinEvaluation& e = outcome_.eval;
  if (e.leadIn.expand && tiles.size() >= static_cast<size_t>(kWindowCells)) {
    if (e.leadInAward) {
      totalFreeSpins += PayData::totalFreeSpins;
      StartTask(FXRandom());
      SetFreeSpins(totalFreeSpins);
      co_await WaitSeconds(PayData::timeShowChoise);
    }
    keepCheck = true;
    // `e` is still this spin's after the waits: no spin starts before its evaluation.
    for (int32_t i = 0; i < e.leadIn.changedCount; ++i) {
      const Ref<Tile>& tile = tiles[static_cast<size_t>(e.leadIn.changedCells[static_cast<size_t>(i)])];
      if (!tile) continue;
      tile->SetTileType(e.indexRandom);
      if (soundRandom.size() > 1) PlayAtCamera(soundRandom[1]);
      co_await WaitSeconds(static_cast<float>(kExpandStepSeconds));
    }
  }

  co_await WaitSeconds(static_cast<float>(kBeforeEvaluationSeconds));
  FindMatch(0, 2);
}

}  // namespace slots
