// SlotMachine: the payouts half of the evaluation as presented, the continuation
// and its task slots, the bonus reveal and wheel opening, and the feature hand-back.
//
// Timeline after FindMatch: 0 s payouts and features; 1 s input back, all-lines show, scatter
// markers, bonus reveal, a decided count-up; 3 s the wheel; the continuation after its delay.
#include "bonus/wheel_controller.h"
#include "core/line.h"
#include "core/panel_children.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "effects/fairy_controller.h"
#include "effects/gif_image.h"
#include "platform/object_shower.h"
#include "rules/payout_rules.h"

namespace slots {

namespace {
constexpr float kShowerObjectsPerSecond = 25.0f;
}  // namespace

void SlotMachine::FindMatchPayouts() {
  const float showChoise = PayData::timeShowChoise;
  const SpinEvaluation& e = outcome_.eval;
  const int32_t paying = e.score.winCount;

  // The winning-line show: one line after another in expanding-symbol mode, else all at once.
  if (paying > 0) {
    isHighlight = true;
    if (e.keepCheck) {
      StartTask(RepeatAction(
          0.5f, paying + 1, [this] { DisplayHighlight(0, 2, true); }, [] {}, [this] { ClearHighlight(); }, -1));
    } else {
      StartTask(DelayAction(1.0f, [this, paying, showChoise] {
        for (int32_t k = 0; k < paying; ++k) DisplayHighlight(0, 2, false);
        if (cashSound) cashSound->Play();
        StartTask(DelayAction(showChoise, [this] { ClearHighlight(); }));
      }));
    }
  }

  // Input comes back after a second.
  StartTask(DelayAction(1.0f, [this] { isInput = true; }));

  // The scatter prize, or a free-spin award with its card draw and the scatters lit.
  if (e.scatterPrize > 0) {
    AddToWin(e.scatterPrize);
    ShowMoney(shownMoney + e.scatterPrize);
  } else if (e.award) {
    totalFreeSpins += PayData::totalFreeSpins;
    StartTask(FXRandom());
    SetFreeSpins(totalFreeSpins);
    StoreTask(scatterChoiseCorotine, DelayAction(1.0f, [this, showChoise] {
                for (int32_t c = 0; c < kReelCount; ++c) {
                  for (int32_t r = 0; r < kRowCount; ++r) {
                    Ref<Tile> tile = lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(2 + r)];
                    if (tile && tile->GetTileType() == scatterIndex) tile->ShowChoice(showChoise);
                  }
                }
              }));
  }

  // The booster: wherever the Other symbol landed, the booster opens at its panel's mark.
  if (e.boosters > 0 && payTable) {
    for (const SettingBonus& entry : payTable->settingBonus) {
      if (entry.tyleStyle != TyleStyle::Other || !entry.bonusObj) continue;
      const ObjectRef g = entry.bonusObj;
      ObjectRef anchor = g->GetChild(booster_child::kAnchors);
      ObjectRef opening = g->GetChild(booster_child::kOpening);
      if (anchor) {
        const glm::vec3 p = anchor->transform().position();
        anchor->transform().SetPosition(glm::vec3(0.0f, 0.0f, p.z));
        ObjectRef mark = anchor->GetChild(booster_child::kMark);
        if (opening && mark) opening->transform().SetPosition(mark->transform().position());
      }
      StartTask(FXBooster(g));
    }
  }

  // The bonus reveal (the step itself tests the count).
  StoreTask(showChoiseCorotine, BonusReveal());

  // The big win or the free-spin total.
  const bool show = e.countUp != CountUpShow::None;
  if (show) StartTask(DelayAction(1.0f, [this] { BigWinCountUp(); }));
  if (e.countUp == CountUpShow::BigWin) onBigWin.Invoke();

  // The jackpot: its show, and the claim stored at the press.
  if (e.jackpot) {
    if (!effectWin.empty() && effectWin.front()) {
      if (auto shower = effectWin.front()->GetComponent<ObjectShower>()) {
        shower->duration = 2 * showChoise;
        shower->count = static_cast<int>(shower->duration * kShowerObjectsPerSecond);
        shower->Play();
      }
    }
    if (fxImage && pathTextWin.size() > 4) {
      auto gif = fxImage->GetComponent<GifImage>();
      if (gif) gif->gifPath = pathTextWin[4];
      if (fxImage->activeSelf()) {
        if (gif) gif->Gif();  // already on show: restart with the new frames
      } else {
        fxImage->SetActive(true);
      }
    }
    if (serverPlay_) {
      AddToWin(serverJackpot_);  // paid by the server with the spin, in its balance already
      ShowMoney(money);
    } else {
      StartTask(SendJackpot(0, true, session_.state().pendingClaim));
    }
  }

  // A count-up schedules the continuation when it completes.
  if (show) return;
  StoreTask(autoSpinCorotine, DelayAction(e.continuationDelay, [this] { Continuation(); }));
}

void SlotMachine::Continuation() {
  if (!CheckBonus(totalBonus)) {
    MarkPresented();
    AutoSpin();
  }
}

void SlotMachine::AfterCountUp() {
  MarkPresented();
  totalFeeWin = 0;
  showTotalWin = false;
  // The panel's show is over; without this it would stay over the reels.
  if (bigWinAnim) bigWinAnim->SetTrigger("Close");
  StoreTask(autoSpinCorotine, DelayAction(1.0f, [this] { Continuation(); }));
}

Task SlotMachine::BonusReveal() {
  co_await WaitSeconds(1.0f);
  if (totalBonus < 3) co_return;
  for (int32_t c = 0; c < kReelCount; ++c) {
    for (int32_t r = 0; r < kRowCount; ++r) {
      Ref<Tile> tile = lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(2 + r)];
      if (tile && tile->GetTileType() == bonusIndex) tile->ShowChoice(PayData::timeShowChoise);
    }
  }
  PlayAtCamera(SoundBonus(TyleStyle::Bonus));
  // Without a wheel nothing would ever clear inBonus again, and the spin button would stay
  // off for good; such a scene simply plays on.
  if (!CheckBonus(totalBonus)) co_return;
  inBonus = true;
  co_await WaitSeconds(2.0f);
  WheelOpening();
}

void SlotMachine::WheelOpening() {
  const ObjectRef panel = detail::FeaturePanel(payTable, TyleStyle::Bonus);
  if (!panel) return;
  StopTask(autoSpinCorotine);
  detail::Fire(mainGame, "Hide");
  if (WheelController::Instance) {
    const SpinEvaluation& e = outcome_.eval;
    if (e.wheelOpens) WheelController::Instance->Decide(e.wheelTarget, e.wheelAngle, e.wheelSeconds);
    WheelController::Instance->OpenWheel();
  }
  inBonus = false;
}

bool SlotMachine::CheckBonus(int32_t bonus) {
  if (bonus < 3) return false;
  return static_cast<bool>(detail::FeaturePanel(payTable, TyleStyle::Bonus));
}

AudioClip SlotMachine::SoundBonus(TyleStyle style) {
  if (!payTable) return {};
  for (const SettingPay& s : payTable->settingPays) {
    if (s.tyleStyle == style) return s.soundCash;
  }
  return {};
}

void SlotMachine::CloseBonus(TyleStyle style) {
  if (style == TyleStyle::Bonus) {
    MarkPresented();
    if (FairyController::Instance) FairyController::Instance->WirzadMoveOut(true);
  }
  if (ObjectRef panel = detail::FeaturePanel(payTable, style)) {
    detail::Fire(panel, "Hide");
    detail::Fire(mainGame, "Show");
  }
  AutoSpin();
  if (style == TyleStyle::Wild) {
    if (riskBackground) riskBackground->SetActive(false);
    inRisk = false;
  }
}

}  // namespace slots
