// SlotMachine: the spin cycle, from the press (and the hold-to-auto gesture) to the five
// column tasks that roll the reels.
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "platform/settings.h"
#include "rules/spin_timeline.h"

namespace slots {

namespace {
constexpr float kHoldSeconds = 2.0f;
}  // namespace

void SlotMachine::OnSpinPress(bool isDown) {
  if (isDown) {
    StoreTask(waitHolder, DelayAction(kHoldSeconds, [this] {
                if (!butSpin || !butSpin->activeSelf()) return;
                butSpin->SetActive(false);
                if (butAutoSpin) butAutoSpin->SetActive(true);
                ToggleAuto();
                if (clickSound) clickSound->Play();
              }));
  } else if (waitHolder) {
    StopTask(waitHolder);
  }
}

void SlotMachine::DoSpin() {
  if (!isAuto) Spin();
}

void SlotMachine::ToggleAuto() {
  const bool was = isAuto;
  isAuto = !was;
  if (isAuto && isInput) Spin();
  // During free spins the scheduled spin stays: the series plays on.
  if (!isAuto && autoSpinCorotine && totalFreeSpins <= 0) StopTask(autoSpinCorotine);
  if (!isAuto) {
    if (butSpin) butSpin->SetActive(true);
    if (butAutoSpin) butAutoSpin->SetActive(false);
  }
}

void SlotMachine::AutoSpin() {
  StartTask(DelayAction(static_cast<float>(kAutoSpinSeconds), [this] {
    if (inRisk) return;
    if (!isAuto && totalFreeSpins <= 0) return;
    isInput = true;
    Spin();
  }));
}

void SlotMachine::Spin() {
  if (!isInput) return;
  if (scatterChoiseCorotine) StopTask(scatterChoiseCorotine);
  if (showChoiseCorotine) StopTask(showChoiseCorotine);

  if (money < totalBet) AutoBet();
  if (money < totalBet) AutoLine();
  if (money < totalBet) return;
  if (lanes == 0 || money == 0) return;

  for (const ObjectRef& button : disableWhenSpin) detail::SetInteractable(button, false);
  ClearChoice();
  spinTotalSpin_ = totalSpin;
  RandomStateResult();
  DoRoll();

  const int32_t tenth = static_cast<int32_t>(totalBet * 0.1);
  StartTask(SendJackpot(tenth, false));
  LevelUpdate(timeCounter > 0 ? tenth * 2 : tenth);
  if (spinSound) spinSound->Play();

  if (totalSpin != -1) {
    ++totalSpin;
    Settings& store = Settings::Store();
    store.SetInt("totalSpin", totalSpin);
    store.Save();
  }
}

void SlotMachine::DoRoll() {
  wasHearWild = false;
  wassc.assign(static_cast<size_t>(totalLine), false);
  for (const ObjectRef& fx : objsc) {
    if (fx) fx->SetActive(false);
  }
  for (int32_t c = 0; c < totalLine; ++c) {
    const ObjectRef column = lines[static_cast<size_t>(c)];
    StartTask(RepeatAction(
        static_cast<float>(kRollStepSeconds), RollSteps(c),
        [column] {
          if (column) column->SendMessage("RollCells", Arg(true));
        },
        [this] {
          if (stopSound) stopSound->Play();
        },
        [column] {
          if (column) column->SendMessage("RollCells", Arg(false));
        },
        c));
  }
  isInput = false;
}

}  // namespace slots
