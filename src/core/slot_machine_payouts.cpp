// SlotMachine: the payouts half of the evaluation (FindMatch steps 8 to 17), the continuation
// and its task slots, the bonus reveal and wheel opening, and the feature hand-back.
//
// Timeline after FindMatch: 0 s payouts and features; 1 s input back, all-lines show, scatter
// markers, bonus reveal, a decided count-up; 3 s the wheel; the continuation after its delay.
#include "bonus/wheel_controller.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "effects/gif_image.h"
#include "platform/object_shower.h"
#include "rules/payout_rules.h"

namespace slots {

namespace {
constexpr float kShowerObjectsPerSecond = 25.0f;
}  // namespace

void SlotMachine::CountAward() {
  if (IsFreshAward(totalFreeSpins)) {
    ++stats.features.freeSpinAwards;
  } else {
    ++stats.features.addedAwards;
  }
}

void SlotMachine::FindMatchPayouts(const Evaluation& e) {
  const float showChoise = PayData::timeShowChoise;
  int32_t boostersStarted = 0;  // for the continuation delay

  // 8. Winning-line show.
  if (e.paying > 0) {
    isHighlight = true;
    if (keepCheck) {
      StartTask(RepeatAction(
          0.5f, e.paying + 1, [this] { DisplayHighlight(0, 2, true); }, [] {},
          [this] { ClearHighlight(); }, -1));
    } else {
      const int32_t paying = e.paying;
      StartTask(DelayAction(1.0f, [this, paying, showChoise] {
        for (int32_t k = 0; k < paying; ++k) DisplayHighlight(0, 2, false);
        if (cashSound) cashSound->Play();
        StartTask(DelayAction(showChoise, [this] { ClearHighlight(); }));
      }));
    }
  }

  // 9.
  StartTask(DelayAction(1.0f, [this] { isInput = true; }));

  // 10. Scatter prize.
  if (const double prize = ScatterPrize(e.scatters, totalBet); prize > 0) {
    SetWin(prize + lastWin);
    SetMoney(money + prize, CreditKind::Scatter);
  } else if (AwardsFreeSpins(e.scatters)) {
    totalFreeSpins += PayData::totalFreeSpins;
    CountAward();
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

  // 11. Booster: wherever the Other symbol landed, the booster opens at the centre.
  if (e.others >= 1 && payTable) {
    for (const SettingBonus& entry : payTable->settingBonus) {
      if (entry.tyleStyle != TyleStyle::Other || !entry.bonusObj) continue;
      const ObjectRef g = entry.bonusObj;
      ObjectRef anchor = g->GetChild(3);
      ObjectRef opening = g->GetChild(0);
      if (anchor) {
        const glm::vec3 p = anchor->transform().position();
        anchor->transform().SetPosition(glm::vec3(0.0f, 0.0f, p.z));
        ObjectRef mark = anchor->GetChild(7);
        if (opening && mark) opening->transform().SetPosition(mark->transform().position());
      }
      ++stats.features.boosters;
      StartTask(FXBooster(g));
      ++boostersStarted;
    }
  }

  // 12. Bonus reveal (the step itself tests the count).
  StoreTask(showChoiseCorotine, BonusReveal());

  // 13. Big win or free-spin total.
  const CountUpShow countUp =
      DecideCountUp(showTotalWin, totalFreeSpins, IsBigWin(e.lineTotal, e.jackpot, lastWin, totalBet));
  const bool show = countUp != CountUpShow::None;
  if (countUp == CountUpShow::BigWin) ++stats.features.bigWins;
  if (show) StartTask(DelayAction(1.0f, [this] { BigWinCountUp(); }));

  // 14. Jackpot.
  if (e.jackpot) {
    ++stats.features.fiveWildLines;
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
    StartTask(SendJackpot(0, true));
  }

  // 15, 16 (with the additions of steps 11 and 14).
  const float delay = ContinuationDelay({.payingLines = e.paying,
                                         .scatters = e.scatters,
                                         .others = e.others,
                                         .boostersStarted = boostersStarted,
                                         .jackpot = e.jackpot,
                                         .lastWin = lastWin});

  // 17. A count-up schedules the continuation when it completes.
  if (show) return;
  StoreTask(autoSpinCorotine, DelayAction(delay, [this] { Continuation(); }));
}

void SlotMachine::Continuation() {
  if (!CheckBonus(totalBonus)) AutoSpin();
}

void SlotMachine::AfterCountUp() {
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
  ++stats.features.wheels;
  if (WheelController::Instance) WheelController::Instance->OpenWheel();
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
