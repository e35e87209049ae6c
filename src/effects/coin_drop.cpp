/*
 * A show is one pass from ShowMotion to a single pending task, which calls StopMotion and hides
 * the title.
 */
#include "effects/coin_drop.h"

namespace slots {

void CoinDrop::Awake() {
  sr = gameObject().GetComponent<Image>();
  animator = gameObject().GetComponent<Animator>();
  DisplayFxTitle(false);
}

void CoinDrop::DisplayFxTitle(bool isON) {
  if (fxTitleObject) fxTitleObject->SetActive(isON);
}

void CoinDrop::ShowMotion() {
  if (!sr) return;
  sr->SetEnabled(true);
  if (animator) animator->Play("CoinDrop");
  DisplayFxTitle(true);
  // Without this, the pending task of an earlier show would end the new one before its own
  // delayTime is up.
  StopTask(stop_);
  stop_ = StartTask(After(delayTime, [this] {
    StopMotion();
    DisplayFxTitle(false);
  }));
}

void CoinDrop::StopMotion() {
  if (sr) sr->SetEnabled(false);
  if (animator) animator->Play("Stop");
}

}  // namespace slots
