// DelayDestroy: removes its object delayTime seconds of game time after the component starts.
#pragma once

#include "platform/component.h"

namespace slots {

class DelayDestroy : public ComponentOf<DelayDestroy> {
 public:
  float delayTime = 2;  // seconds

  void Start() override;  // schedules Destroy(object, delayTime)
};

}  // namespace slots
