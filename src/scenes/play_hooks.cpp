/*
 * Answers questions about the running scene by reading the current machine, wheel and screens at
 * each call. Where there is no machine, each function has a fixed answer, such as an empty handle,
 * zero or idle, so callers need no test of their own first.
 */
#include "scenes/play_hooks.h"

#include "bonus/wheel_controller.h"
#include "core/slot_machine.h"
#include "platform/widgets.h"
#include "scenes/machine_screens.h"

namespace slots {

ObjectRef SpinButtonObject() {
  Ref<SlotMachine> m = SlotMachine::Instance;
  if (!m) return {};
  if (m->butSpin && m->butSpin->activeInHierarchy()) return m->butSpin;
  if (m->butAutoSpin && m->butAutoSpin->activeInHierarchy()) return m->butAutoSpin;
  return {};
}

// With no machine the answer is true although SpinButtonObject is empty, so a caller has to check
// the handle before pressing it. While the stop-auto button stands in for the spin button, butSpin
// is not active and the machine counts as busy.
bool MachineIdle() {
  Ref<SlotMachine> m = SlotMachine::Instance;
  if (!m) return true;
  if (m->waitingForServer()) return false;  // a chosen server's first answer, or its state
  if (MachineScreens::Instance && MachineScreens::Instance->Covered()) return false;
  if (m->totalFreeSpins > 0) return false;
  if (!m->butSpin || !m->butSpin->activeInHierarchy()) return false;
  Ref<Button> b = m->butSpin->GetComponent<Button>();
  return b && b->interactable && b->isActiveAndEnabled();
}

ObjectRef MainButtonObject() {
  if (MachineScreens::Instance) return MachineScreens::Instance->MainButton();
  return SpinButtonObject();
}

int64_t MachineProgress() {
  Ref<SlotMachine> m = SlotMachine::Instance;
  if (!m) return 0;
  // With 10 evaluations, 2 free spins left and input on, this gives 160 + 8 + 1 = 169; input taken
  // away makes it 168. The figure can fall as well as rise, so compare it for equality, not for
  // order.
  int64_t figure = m->stats.evaluations * 16 + m->totalFreeSpins * 4 + (m->isInput ? 1 : 0);
  if (Ref<WheelController> w = WheelController::Instance) {
    figure += (w->spinning() ? 2 : 0) + (w->animator && w->animator->isShown() ? 8 : 0) + w->lastTarget() * 1000003;
  }
  return figure;
}

std::string MachineStateText() {
  Ref<SlotMachine> m = SlotMachine::Instance;
  if (!m) return "no machine";
  const Ref<Button> spin = m->butSpin ? m->butSpin->GetComponent<Button>() : Ref<Button>();
  return "balance " + std::to_string(m->money) + ", total bet " + std::to_string(m->totalBet) + ", lines " +
         std::to_string(m->lanes) + ", input " + std::to_string(m->isInput) + ", auto " + std::to_string(m->isAuto) +
         ", bonus " + std::to_string(m->inBonus) + ", free spins " + std::to_string(m->totalFreeSpins) + " (stored " +
         std::to_string(m->series().left) + "), spin button " + (spin && spin->interactable ? "on" : "off") +
         ", covered " + std::to_string(MachineScreens::Instance && MachineScreens::Instance->Covered());
}

ObjectRef WaitingFeatureButton() {
  Ref<WheelController> w = WheelController::Instance;
  if (!w || !w->spinBut || !w->animator) return {};
  if (!w->animator->isShown() || !w->spinBut->interactable || !w->spinBut->isActiveAndEnabled()) return {};
  return w->spinBut->object();
}

}  // namespace slots
