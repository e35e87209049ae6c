/*
 * Start and clickOn each add a repeating step, while OnDisable and clickOff cancel them, so the
 * turning speed depends on how many are running.
 */
#include "effects/rotation.h"

namespace slots {

void rotation::Start() { InvokeRepeating("rotate", 0.0f, kStepSeconds); }

void rotation::OnDisable() { CancelInvoke(); }

void rotation::clickOn() { InvokeRepeating("rotate", 0.0f, kStepSeconds); }

void rotation::clickOff() { CancelInvoke(); }

void rotation::rotate() {
  // With about 60 steps a second, a zRotation of 1 turns the object roughly 60 degrees a second
  // per running repeat.
  transform().SetLocalEulerAngles(transform().localEulerAngles() + glm::vec3(xRotation, yRotation, zRotation));
}

bool rotation::Call(std::string_view operation, const Arg& /*arg*/) {
  if (operation == "rotate") {
    rotate();
  } else if (operation == "clickOn") {
    clickOn();
  } else if (operation == "clickOff") {
    clickOff();
  } else {
    return false;
  }
  return true;
}

}  // namespace slots
