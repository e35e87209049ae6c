/*
 * Turns the named call "Btn" into an animator trigger named by the call's text argument; other
 * operations return false.
 */
#include "effects/anima_ctrl.h"

namespace slots {

void AnimaCtrl::Btn(std::string_view Act) {
  if (DragonAnimator) DragonAnimator->SetTrigger(Act);
}

bool AnimaCtrl::Call(std::string_view operation, const Arg& arg) {
  if (operation != "Btn") return false;
  Btn(arg.s);
  return true;
}

}  // namespace slots
