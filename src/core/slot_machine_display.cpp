// SlotMachine: the win display, the payline drawings with their cell markers and sounds, the
// choice clearing and the big-win count-up.
#include "base/format.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "paytable/pay_table.h"
#include "platform/tween.h"
#include "win/highlight_line.h"

namespace slots {

namespace {
constexpr float kLongClipSeconds = 2.0f;  // longer win clips play on the first line only
constexpr float kCountUpDelay = 1.0f;
constexpr float kBigWinCountUpSeconds = 4.0f;
}  // namespace

// While free spins are left, the win also joins the series total. FindMatch lowers totalFreeSpins
// before calling this, so the last free spin's win stays out of totalFeeWin and BigWinCountUp adds
// it through lastWin: from a total of 0, wins of 10, 20 and 30 leave 30 here plus a lastWin of 30,
// which counts up to 60.
void SlotMachine::SetWin(double amount) {
  if (totalFreeSpins >= 1) totalFeeWin += amount;
  detail::SetText(winLabel, FormatNumber(amount));
  // The text stays empty for a zero win, which is how ShowWin knows to skip its animation.
  detail::SetText(winLabelShow, amount > 0 ? FormatNumber(amount) : std::string());
  lastWin = amount;
}

// Raises the win already on show, as when SendJackpot adds a claimed pot; an extra of 0 leaves the
// figures as they were.
void SlotMachine::AddToWin(double extra) {
  const double shownBefore = lastWin;
  // Only the extra is new to a running series: lastWin is in its total already.
  if (totalFreeSpins >= 1) totalFeeWin += extra;
  detail::SetText(winLabel, FormatNumber(shownBefore + extra));
  detail::SetText(winLabelShow, shownBefore + extra > 0 ? FormatNumber(shownBefore + extra) : std::string());
  lastWin = shownBefore + extra;
}

void SlotMachine::ShowWin() {
  if (!winLabelShow || winLabelShow->text.empty() || !animWin) return;
  animWin->ResetTrigger("Open");
  animWin->SetTrigger("Open");
}

// Each call shows one win and moves highlightCounter on, so repeated calls walk through the wins.
// A single drawing reuses highlightLine and plays the win's sound; otherwise a copy stays on
// screen and the winning cells are marked.
void SlotMachine::DisplayHighlight(int32_t baseX, int32_t baseY, bool isSingle) {
  if (!isHighlight || bingoList.empty() || !highlightLine) return;
  const int32_t n = static_cast<int32_t>(bingoList.size());
  // Wraps the counter into 0 to n - 1, even from below zero: with n = 3, 4 gives 1 and -1 gives 2.
  const int32_t k = ((highlightCounter % n) + n) % n;
  const int32_t p = bingoList[static_cast<size_t>(k)];
  const int32_t s = typeList[static_cast<size_t>(k)];
  const int32_t count = countList[static_cast<size_t>(k)];

  const auto cellAt = [&](int32_t c) -> Ref<Tile> {
    return lineList[static_cast<size_t>(baseX + c)]->items[static_cast<size_t>(baseY + PayData::line[p][c])];
  };
  std::vector<glm::vec3> path;
  // The line crosses every reel, even when fewer cells win; count limits only the markers below.
  for (int32_t c = 0; c < kReelCount; ++c) path.push_back(cellAt(c)->transform().position());

  if (isSingle) {
    highlightLine->SetVisible(true);
    highlightLine->path = path;
    highlightLine->DrawLines();
    const AudioClip clip = payTable ? payTable->settingPays[static_cast<size_t>(s)].soundCash : AudioClip();
    if (clip) {
      // A long clip on a later line leaves that line silent; cashSound stands in only when there
      // is no clip.
      if (k == 0 || clip.length() <= kLongClipSeconds) PlayAtCamera(clip);
    } else if (cashSound) {
      cashSound->Play();
    }
  } else {
    const ObjectRef main = highlightLine->object();
    ObjectRef copy = Instantiate(main, main->parent(), false);
    // Kept so that ClearHighlight can destroy the copy.
    hightlines.push_back(copy);
    if (auto drawing = copy->GetComponent<HighlightLine>()) {
      drawing->path = path;
      drawing->DrawLines();
    }
    for (int32_t c = 0; c < count && c < kReelCount; ++c) {
      Ref<Tile> tile = cellAt(c);
      if (!wasHearWild && tile->GetTileType() == wildIndex) {
        PlayAtCamera(SoundBonus(TyleStyle::Wild));
        wasHearWild = true;
      }
      tile->ShowChoice(PayData::timeShowChoise);
    }
  }
  ++highlightCounter;
}

void SlotMachine::ClearHighlight() {
  // DisplayHighlight does nothing from here until the flag is set again.
  isHighlight = false;
  highlightCounter = 0;
  if (highlightLine) highlightLine->SetVisible(false);
  for (const ObjectRef& copy : hightlines) {
    if (copy) Destroy(copy);
  }
  hightlines.clear();
}

void SlotMachine::ClearChoice() {
  ClearHighlight();
  for (const Ref<Line>& line : lineList) {
    if (!line) continue;
    for (const Ref<Tile>& tile : line->items) {
      if (tile) tile->UnSetChoice();
    }
  }
}

void SlotMachine::BigWinCountUp() {
  bigWinValue = 0;
  if (bigWinAnim) bigWinAnim->SetTrigger("Open");
  // The target is fixed at this call, so later changes to either win don't move it. AfterCountUp
  // follows about five seconds on: one of delay, four of counting.
  tween::Double(*this, bigWinValue, lastWin + totalFeeWin, kBigWinCountUpSeconds,
                [this](double v) {
                  bigWinValue = v;
                  detail::SetText(bigWinLabel, FormatNumber(bigWinValue));
                })
      .SetDelay(kCountUpDelay)
      .OnComplete([this] { AfterCountUp(); });
}

}  // namespace slots
