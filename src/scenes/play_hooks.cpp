#include "scenes/play_hooks.h"

#include "bonus/wheel_controller.h"
#include "core/slot_machine.h"
#include "platform/widgets.h"

namespace slots {

ObjectRef SpinButtonObject() {
  Ref<SlotMachine> m = SlotMachine::Instance;
  if (!m) return {};
  if (m->butSpin && m->butSpin->activeInHierarchy()) return m->butSpin;
  if (m->butAutoSpin && m->butAutoSpin->activeInHierarchy()) return m->butAutoSpin;
  return {};
}

bool MachineIdle() {
  Ref<SlotMachine> m = SlotMachine::Instance;
  if (!m) return true;
  if (!m->butSpin || !m->butSpin->activeInHierarchy()) return false;
  Ref<Button> b = m->butSpin->GetComponent<Button>();
  return b && b->interactable && b->isActiveAndEnabled();
}

ObjectRef WaitingFeatureButton() {
  Ref<WheelController> w = WheelController::Instance;
  if (!w || !w->spinBut || !w->animator) return {};
  if (!w->animator->isShown() || !w->spinBut->interactable || !w->spinBut->isActiveAndEnabled()) return {};
  return w->spinBut->object();
}

}  // namespace slots
