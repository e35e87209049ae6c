// rotation: turns its object by a fixed angle per step, a repeated named call "rotate" every
// kStepSeconds (the first at once). Steps are not scaled by frame time. Buttons switch it:
// clickOn adds another repeated call (two running turn the object twice as fast), clickOff
// cancels them all, as does disabling the component; re-enabling does not restart it.
#pragma once

#include "platform/component.h"

namespace slots {

class rotation : public ComponentOf<rotation> {
 public:
  static constexpr float kStepSeconds = 0.0167f;

  float xRotation = 0;  // degrees added per step about the local x axis
  float yRotation = 0;  // ... local y
  float zRotation = 0;  // ... local z

  void Start() override;      // starts one repeated call
  void OnDisable() override;  // cancels every repeated call

  void clickOn();   // starts one more repeated call
  void clickOff();  // cancels every repeated call
  void rotate();    // one step: local Euler angles += (xRotation, yRotation, zRotation)

  bool Call(std::string_view operation, const Arg& arg) override;  // "rotate", "clickOn", "clickOff"
};

}  // namespace slots
