// CoinDrop: a coin-drop picture with an optional title effect, shown for `delayTime` seconds
// and then switched off. The machine scene shows it on a big win.
//
// The picture is the object's own Image (taken when created); its Animator plays the state
// "CoinDrop" while it shows and "Stop" once it is over.
#pragma once

#include "platform/animation.h"
#include "platform/component.h"
#include "platform/task.h"
#include "platform/widgets.h"

namespace slots {

class CoinDrop : public ComponentOf<CoinDrop> {
 public:
  float delayTime = 1.0f;   // seconds the drop shows
  Ref<Image> sr;            // the coin picture: this object's own, taken when created
  Ref<Animator> animator;   // this object's own, taken when created
  ObjectRef fxTitleObject;  // optional title effect

  void Awake() override;  // takes the picture and the animator; hides the title
  // Shows the picture and the title and plays "CoinDrop"; after delayTime seconds StopMotion
  // and the title off. A second call while it shows starts the time again.
  void ShowMotion();
  void StopMotion();  // hides the picture and plays "Stop"
  void DisplayFxTitle(bool isON);

 private:
  TaskHandle stop_;
};

}  // namespace slots
