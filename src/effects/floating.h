// Floating: a vertical bobbing motion about the height the object had when the component
// first started. The phase follows the game clock (Time::time(), which pauses with the time
// scale), not the object's age, so several floating objects bob in step.
#pragma once

#include "platform/component.h"

namespace slots {

class Floating : public ComponentOf<Floating> {
 public:
  float originalY = 0;      // world y at the first start: the centre of the motion
  float floatStrength = 1;  // amplitude, world units
  float speed = 1;          // radians per second

  // Once: originalY = the world y. Switching the component off and on keeps it.
  void Start() override;
  // Every frame while enabled: world y = originalY + sin(t * speed) * floatStrength, with t
  // the game time in seconds; x and z stay.
  void Update() override;
};

}  // namespace slots
