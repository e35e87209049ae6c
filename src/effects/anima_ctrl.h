// AnimaCtrl: a button hook that fires a named animation trigger on one state machine.
#pragma once

#include <string_view>

#include "platform/animation.h"
#include "platform/component.h"

namespace slots {

class AnimaCtrl : public ComponentOf<AnimaCtrl> {
 public:
  Ref<Animator> DragonAnimator;  // whose triggers the buttons fire

  // Fires trigger Act on DragonAnimator (nothing when it is gone).
  void Btn(std::string_view Act);

  bool Call(std::string_view operation, const Arg& arg) override;  // "Btn" (text)
};

}  // namespace slots
