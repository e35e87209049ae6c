// WheelController: the fortune wheel of a machine scene. The machine opens it (OpenWheel)
// when three or more bonus symbols land; the player's spin button calls Wheel, which draws
// the winning segment before the wheel moves (rules/wheel_rules.h), turns the wheel 4 to 6
// whole turns onto it, pays the segment's reward, and two seconds later hands control back
// to the machine while its music fades out. The wheel knows nothing of the machine: the
// machine hands it two callbacks, `onReward` and `onClosed` (CloseBonus(Bonus)).
//
// Scene set-up (see scenes/feature_panels.h, which builds a complete wheel):
//   wheelObj    the rotating wheel; it turns about its local z axis (the axis facing the
//               viewer), positive = counter-clockwise on screen. Segment i sits at
//               i * (360 / n) degrees (integer division) from the pointer in that sense.
//   itemReward  the segment label template: its child 0 holds a Text. It is label 0 itself;
//               the other labels are copies placed under the same parent, appended in order,
//               so the parent's children are the labels in segment order. Placing them
//               around the wheel is the parent's job (the panel builder's label ring).
// The draws use Random::Game(), in this order: segment, branch value, re-draws, jitter,
// turns, duration.
#pragma once

#include <functional>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/task.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "rules/wheel_rules.h"

namespace slots {

class WheelController : public ComponentOf<WheelController> {
 public:
  static inline const Color kLargeRewardColor = Color32(255, 235, 4, 255);  // rewards above 1,000,000
  static constexpr float kCloseDelay = 2.0f;                                // seconds from the stop to CloseBonus
  static constexpr float kFadeDelay = 1.0f;                                 // seconds from CloseBonus to the music fade
  static constexpr float kFadeDuration = 2.0f;                              // seconds

  static Ref<WheelController> Instance;  // the scene's wheel; set when the component is created

  std::vector<WheelReward> wheelRewards;  // segments in wheel order
  Ref<Animator> animator;                 // the wheel screen's show/hide animation
  ObjectRef wheelObj;                     // the rotating wheel
  ObjectRef itemReward;                   // segment label template; child 0 holds the Text
  Ref<Button> spinBut;                    // the spin button
  Ref<AudioSource> audioSource;           // the wheel screen's music
  Ref<AudioSource> fxSouce;               // the spinning sound
  float volume = 1.0f;                    // current music volume
  Ref<Text> prizeLabel;                   // "YOU WIN ..." once the wheel stops; may be empty
  // Set by the machine: the reward of the segment the wheel stopped on, when it stops; and the
  // hand-back, kCloseDelay seconds later. Either may be empty.
  // `decided`: the spin came from Decide (the machine credited it at its press).
  std::function<void(int32_t reward, bool decided)> onReward;
  std::function<void()> onClosed;

  // Creation: registers Instance and makes one label per reward (see the top of the file):
  // text = Name, yellow (kLargeRewardColor) when Reward > 1,000,000, shown.
  void Awake() override;

  // Enables the animator, starts the music and fires "Show".
  void OpenWheel();
  // The next Wheel turns to this segment, angle (degrees) and duration (seconds) instead of
  // drawing them: the machine decided them when the spin that opens the wheel was pressed.
  void Decide(int32_t target, float angle, float seconds);
  // Spins to a drawn segment and pays it (see the top of the file). Disables the spin button
  // until the close. Does nothing for a wheel without rewards, or while a spin is still
  // running or waiting for its close (so a call that bypasses the button cannot pay twice).
  void Wheel();
  // A timed task of this component: waits dTime seconds of game time, then calls callback
  // once. Start it with StartTask.
  Task DelayAction(float dTime, std::function<void()> callback);

  // Spin in progress, readable by tests and the headless runner: the drawn segment (-1
  // before the first spin), the target angle in degrees and the duration in seconds.
  int32_t lastTarget() const { return lastTarget_; }
  float lastAngle() const { return lastAngle_; }
  float lastDuration() const { return lastDuration_; }
  bool spinning() const { return spinning_; }  // from Wheel until the delayed close

  bool Call(std::string_view operation, const Arg& arg) override;  // "OpenWheel", "Wheel"

 private:
  void OnStopped(int32_t target);
  void Close();
  bool decided_ = false;      // Decide's values wait for the next Wheel
  bool paysDecided_ = false;  // the spin in progress came from Decide
  int32_t decidedTarget_ = -1;
  float decidedAngle_ = 0;
  float decidedSeconds_ = 0;
  int32_t lastTarget_ = -1;
  float lastAngle_ = 0;
  float lastDuration_ = 0;
  bool spinning_ = false;
};

}  // namespace slots
