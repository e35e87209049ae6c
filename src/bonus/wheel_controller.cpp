/*
 * Runs a spin from the panel's opening to the fade of its music. The outcome is fixed before
 * anything moves: Wheel takes the values stored by Decide or draws its own, and a tween carries
 * the chosen segment to OnStopped. That reports the reward and starts the timer that leads to
 * Close. spinning_ stays set through both the turn and the wait, which keeps a second spin out.
 */
#include "bonus/wheel_controller.h"

#include <cmath>
#include <utility>

#include "base/format.h"
#include "base/random.h"

namespace slots {

Ref<WheelController> WheelController::Instance;

void WheelController::Awake() {
  BindInstance(Instance);
  if (!itemReward) return;
  // The copies are made from label 0 after it got its own text and colour, so every label
  // starts again from the template's colour: a large first reward must not turn the others
  // yellow.
  const ObjectRef templateHolder = itemReward->GetChild(0);
  const Ref<Text> templateText = templateHolder ? templateHolder->GetComponent<Text>() : Ref<Text>();
  const Color plainColor = templateText ? templateText->color : Color();
  for (size_t i = 0; i < wheelRewards.size(); ++i) {
    ObjectRef label = i == 0 ? itemReward : Instantiate(itemReward, itemReward->parent(), false);
    ObjectRef holder = label->GetChild(0);
    Ref<Text> text = holder ? holder->GetComponent<Text>() : Ref<Text>();
    if (text) {
      text->text = wheelRewards[i].Name;
      text->color = IsLargeWheelReward(wheelRewards[i].Reward) ? kLargeRewardColor : plainColor;
    }
    label->SetActive(true);
  }
}

void WheelController::OpenWheel() {
  if (prizeLabel) prizeLabel->text.clear();
  if (animator) animator->SetEnabled(true);
  if (audioSource) audioSource->Play();
  if (animator) animator->SetTrigger("Show");
}

void WheelController::Decide(int32_t target, float angle, float seconds) {
  decided_ = true;
  decidedTarget_ = target;
  decidedAngle_ = angle;
  decidedSeconds_ = seconds;
}

void WheelController::Wheel() {
  const int32_t n = static_cast<int32_t>(wheelRewards.size());
  if (n == 0 || spinning_) return;
  if (animator) animator->SetEnabled(false);
  if (fxSouce) fxSouce->Play();
  int32_t target = 0;
  float angle = 0, duration = 0;
  // A stored target outside 0 to n - 1 is passed over and the spin is drawn instead; with 8
  // segments, a stored 8 is drawn anew.
  paysDecided_ = decided_ && decidedTarget_ >= 0 && decidedTarget_ < n;
  if (paysDecided_) {
    target = decidedTarget_;
    angle = decidedAngle_;
    duration = decidedSeconds_;
  } else {
    Random& random = Random::Game();
    target = DrawWheelTarget(wheelRewards, random);
    angle = WheelTargetAngle(target, n, random);
    duration = DrawWheelDuration(random);
  }
  // Cleared even when the stored target was passed over, so one decision never reaches a later
  // spin.
  decided_ = false;
  if (spinBut) spinBut->interactable = false;
  lastTarget_ = target;
  lastAngle_ = angle;
  lastDuration_ = duration;
  spinning_ = true;
  // With no object to turn, the reward is reported within this call, and the wait before Close
  // still applies.
  if (!wheelObj) {
    OnStopped(target);
    return;
  }
  // The whole difference from the current angle, however many turns that is.
  const glm::vec3 euler = wheelObj->transform().localEulerAngles();
  tween::RotateLocal(wheelObj, glm::vec3(euler.x, euler.y, angle), duration, tween::RotateMode::FastBeyond360)
      .OnComplete([this, target] { OnStopped(target); });
}

void WheelController::OnStopped(int32_t target) {
  // The index is not checked again here, so wheelRewards must not shrink while the wheel turns.
  const int32_t reward = wheelRewards[static_cast<size_t>(target)].Reward;
  // The prize stays in words until the wheel closes.
  if (prizeLabel) prizeLabel->text = "YOU WIN " + FormatNumber(static_cast<double>(reward));
  if (onReward) onReward(reward, paysDecided_);
  if (fxSouce) fxSouce->Stop();
  StartTask(DelayAction(kCloseDelay, [this] { Close(); }));
}

void WheelController::Close() {
  // Released before onClosed runs, so its handler finds a wheel that can spin again.
  spinning_ = false;
  if (spinBut) spinBut->interactable = true;
  // The fairy's bonus-exit flight comes with the fairy controller; this game has none yet.
  if (animator) animator->SetEnabled(true);
  if (onClosed) onClosed();
  // The music ends 5 seconds after the wheel stops: 2 until Close, 1 of delay and 2 of fade.
  tween::Float(*this, volume, 0.0f, kFadeDuration,
               [this](float v) {
                 volume = v;
                 if (audioSource) audioSource->SetVolume(volume);
               })
      .SetDelay(kFadeDelay)
      .OnComplete([this] {
        // Stopping comes before the volume reset, or the music would return at full level;
        // OpenWheel sets no volume and relies on this reset.
        if (audioSource) {
          audioSource->Stop();
          audioSource->SetVolume(1.0f);
        }
        volume = 1.0f;
      });
}

Task WheelController::DelayAction(float dTime, std::function<void()> callback) {
  return After(dTime, std::move(callback));
}

// True means the name was known, not that a spin began, since Wheel may return early.
bool WheelController::Call(std::string_view operation, const Arg& /*arg*/) {
  if (operation == "OpenWheel") {
    OpenWheel();
  } else if (operation == "Wheel") {
    Wheel();
  } else {
    return false;
  }
  return true;
}

}  // namespace slots
