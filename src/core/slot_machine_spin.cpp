// SlotMachine: the spin cycle, from the press (and the hold-to-auto gesture) to the five
// column tasks that roll the reels.
#include "base/format.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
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

void SlotMachine::ShowPaytable(bool open) {
  if (inPaytable == open) return;
  inPaytable = open;
  if (!open) AutoSpin();
}

void SlotMachine::AutoSpin() {
  StartTask(DelayAction(static_cast<float>(kAutoSpinSeconds), [this] {
    // A spin still on show is never pressed again: two hand-backs (a bonus game's close and a
    // count-up's continuation) may both schedule this step.
    if (inRisk || inTreasure || inPaytable || heldByScreen || presenting_) return;
    if (!isAuto && totalFreeSpins <= 0) return;
    isInput = true;
    Spin();
  }));
}

void SlotMachine::Spin() {
  if (!isInput || inRisk || inTreasure || inPaytable || heldByScreen)
    return;  // never under an open bonus game, the pages or a screen
  if (!halted_.empty()) {
    ShowNotice(halted_, 0);
    return;
  }
  // One spin at a time: a press (or an automatic spin, which gives input back by itself) while
  // the reels still show the last one would roll them twice over.
  if (presenting_) return;
  if (scatterChoiseCorotine) StopTask(scatterChoiseCorotine);
  if (showChoiseCorotine) StopTask(showChoiseCorotine);

  // A free spin costs nothing, so a running series plays on whatever the balance.
  if (series().left <= 0) {
    const double stakeBefore = totalBet;
    if (money < totalBet) AutoBet();
    if (money < totalBet) AutoLine();
    // Nothing to stake: the offer shows the way on (the free top-up, or when it comes).
    if (money < totalBet || lanes == 0 || money == 0) {
      ShowNotice("BALANCE " + FormatNumber(money) + " IS LESS THAN ONE LINE AT " + FormatNumber(bet) + ": NO SPIN");
      SpecialOffer();
      return;
    }
    // Never lowered in silence: what the bet is now, and why.
    if (totalBet != stakeBefore)
      ShowNotice("BET LOWERED TO " + FormatNumber(totalBet) + " (" + FormatInt(lanes) +
                 (lanes == 1 ? " LINE" : " LINES") + "): THE BALANCE COVERS NO MORE");
  }
  const SpinState state = CurrentState();
  if (!CanSpin(state)) return;
  if (serverPlay_) return PressOnServer();

  // Decided whole and committed before anything moves; from here on the scene only shows it.
  const SpinOutcome decided = session().Decide(state.betIndex, state.lanes, state.boosterSeconds);
  if (!SaneBalanceChange(money, decided.after.balance)) {
    Commit(decided);  // refuses it, with its log line
    return;
  }
  for (const ObjectRef& button : disableWhenSpin) detail::SetInteractable(button, false);
  ClearChoice();
  onSpinDecided.Invoke(decided);
  outcome_ = decided;
  permissions = outcome_.permissions;
  Commit(outcome_);
  ShowStakeTaken(outcome_);
  presenting_ = true;
  onCommitted.Invoke(outcome_);

  DoRoll();
  StartTask(SendJackpot(outcome_.contribution, false));
  if (spinSound) spinSound->Play();
}

void SlotMachine::DoRoll() {
  wasHearWild = false;
  revealDue_ = false;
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
        c,
        [column] {
          if (column) column->SendMessage("HoldCells", Arg());
        }));
  }
  isInput = false;
}

}  // namespace slots
