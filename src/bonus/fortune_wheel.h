// The coin wheel and the wheel lights: a family of small components that dress a prize wheel
// and can run a wheel on a coin balance of its own.
//
//   FortuneWheelConfig  the wheel's prizes, tick sound, light pictures and spin timing; builds
//                       one segment view (WheelPart) per prize when it is created
//   FortuneWheel        lays out the segment views and the ring of lights, animates the lights
//                       (an idle pattern, a chase while spinning), ticks when a peg strikes the
//                       pointer, shows the prize under the pointer while it turns, and runs the
//                       coin spin: "COINS_COUNT" (3000 at first) pays `cost` a spin and is paid
//                       the prize the wheel stops on
//   WheelPart           one segment view and its trigger area; DotForSound a peg; DotLight a light
//   LightFlash          a light ring on its own that switches at random between the idle pattern
//                       and the chase (it rings the fortune wheel)
//
// Nothing here reaches the slot machine; the coins are not the machine's credits.
//
// Where the pointer is and which peg strikes it is physics (platform/physics.h): the segment
// areas and the pegs ride on a kinematic wheel body, and the pointer is a dynamic body held in
// place (Box2D reports contacts only when one body is dynamic). The wheel body follows the drawn
// wheel in fixed steps of game time (kPhysicsStep; finer only where a step would turn it more
// than kMaxDegreesPerStep), so a spin played on the game clock meets the same pegs and areas
// every time, at any frame rate.
//
// Scene set-up (scenes/coin_wheel_panel.h builds a complete one):
//   wheelToRotate      the drawn wheel; it turns about its local z axis (positive =
//                      counter-clockwise). Its centre is the physics origin.
//   wheelPartsParent   under the wheel: the segment views, each a holder at the wheel's centre
//                      that the wheel turns to −anglePerReward × i, its label (valueText) offset
//                      towards the rim. Pegs (DotForSound) are children of the wheel too, placed
//                      by the scene where two segments meet.
//   lightsParent       lights (DotLight) as holders at the centre, their picture offset towards
//                      the rim; the wheel turns each one to its place in the ring.
// Money: the coins' records are session/coin_purse.h's; every change of the coins is stored and saved at once, and a
// spin's prize is known at its press (the wheel's stop is decided then; its segment is where the pointer will be). The
// press stores the debit with the prize due ("COINS_SPIN"), one save; the stop credits the prize
// the pointer reports and clears it, one save; a start that finds a prize due pays it. Saves go
// to the store's writer (off the main thread when it has one): the wheel comes to its stop only
// once the newest of them is in the file, held at the end of its turn until then, and a save
// that failed is handed over again every kSaveRetrySeconds meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "platform/animation.h"
#include "platform/animation_curve.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/task.h"
#include "platform/widgets.h"
#include "session/store_keys.h"

namespace slots {

class FortuneWheelConfig : public ComponentOf<FortuneWheelConfig> {
 public:
  std::vector<int32_t> prizes = std::vector<int32_t>(8, 0);               // prize of segment i
  ObjectRef wheelPart;                                                    // segment view template (carries a WheelPart)
  AudioClip tingSound;                                                    // a peg striking the pointer
  int32_t speedMultiplier = 5;                                            // whole turns added to every coin spin
  int32_t duration = 6;                                                   // seconds a coin spin lasts
  std::array<Sprite, 2> illuminatiDots;                                   // [0] light off, [1] light on
  AnimationCurve animationCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);  // time fraction → turn fraction

  // The first live configuration of the running scene, found on first use and kept while it
  // lives; empty when there is none.
  static Ref<FortuneWheelConfig> Instance();
  // "{0:n0}" of val: thousands grouped, no decimals.
  static std::string GetValueFormated(int64_t val);

  // Builds the segment views: copies of wheelPart for prizes 1.., then wheelPart itself for 0.
  void Awake() override;
  void OnDestroy() override;
};

class WheelPart : public ComponentOf<WheelPart> {
 public:
  Ref<Text> valueText;  // a label under this part (a copy's points at the template's: UpdateData finds its own)
  int32_t index = 0;    // its segment

  // Stores `index` and shows the configuration's prize of it in plain digits.
  void UpdateData(int32_t index);
};

// A peg on the wheel; its collider (a circle of `radius` layout pixels at the peg's place) is
// made by the wheel when it collects its pegs.
class DotForSound : public ComponentOf<DotForSound> {
 public:
  float radius = 5.0f;
};

class DotLight : public ComponentOf<DotLight> {
 public:
  Ref<Image> spRend;  // its own picture: on its object, else its first child's

  void Awake() override;
  void Show(const Sprite& sprite);
};

// The light patterns FortuneWheel and LightFlash share: an idle pattern of alternate lights
// with a sweep now and then, and chasers of two lights while the wheel spins. Timings in game
// seconds; its draws come from `lightRandom` (the lights must not move the game's stream).
class LightRing : public Component {
 public:
  static constexpr float kIdleStep = 0.2f;
  static constexpr float kSweepStep = 0.05f;
  static constexpr float kChaseWait = 0.05f;
  static constexpr float kChaseOn = 0.1f;

  ObjectRef lightsParent;
  int32_t count = 0;  // steps of the current idle pattern
  std::vector<Ref<DotLight>> lightObjs;
  std::array<Sprite, 2> dots;  // [0] off, [1] on
  Random lightRandom{0x11547};
  // The panel the lights belong to: they run only while it is shown, since a hidden ring's
  // timed steps would wake the frame loop many times a second for nothing. Empty: always.
  Ref<Animator> shownBy;

  // Stops every task of the component, turns every light off, then starts the idle pattern
  // (playAnim) or three chasers (ChaseStarts).
  void AnimateWheel(bool playAnim);
  int32_t lightCount() const { return static_cast<int32_t>(lightObjs.size()); }

  void Update() override;  // follows shownBy

 protected:
  virtual std::array<int32_t, 3> ChaseStarts() const = 0;
  // The panel was shown (true) or hidden: start the lights again, or stop them.
  virtual void OnShown(bool shown);
  bool lit_ = true;  // the lights run (they start at creation)
  void SetLight(size_t i, bool on);
  Task Idle(bool aOn, bool bOn);
  Task Sweep(int32_t i);
  Task Chase(int32_t i);
  void CollectLights();
};

class FortuneWheel : public ComponentOf<FortuneWheel, LightRing> {
 public:
  static constexpr std::string_view COINS_COUNT = keys::kCoins;
  static constexpr std::string_view kSpinKey = keys::kCoinSpin;  // the prize due of a spin in play
  static constexpr int32_t kStartCoins = 3000;
  static constexpr int32_t kTargets = 12;  // targetToStopOn draws in [0, 12)
  static constexpr float kCountUpSeconds = 1.5f;
  static constexpr float kPhysicsStep = 1.0f / 240.0f;  // seconds of game time
  static constexpr float kMaxDegreesPerStep = 4.0f;     // the physics wheel's largest step
  static constexpr float kPixelsPerMetre = 100.0f;
  static constexpr size_t kTickVoices = 5;
  static constexpr float kSaveRetrySeconds = 5.0f;

  Ref<Button> spinButton;
  Ref<Text> coinsText;
  Ref<Text> selectedText;
  ObjectRef wheelToRotate;
  ObjectRef wheelPartsParent;
  int32_t _selectReward = 0;
  int32_t _coins = 0;
  int32_t cost = 300;
  std::vector<Ref<AudioSource>> audSource;  // tick voices, made at creation
  std::vector<Ref<WheelPart>> wheelParts;
  bool spinning = false;
  float anglePerReward = 0;
  float anglePerLight = 0;
  // Geometry for the physics, in layout pixels from the wheel's centre: the rim and where the
  // pointer's tip reaches (straight up from the centre).
  float wheelRadius = 150.0f;
  float pointerReach = 140.0f;
  float pointerRadius = 7.0f;
  Random random{0xc0175};  // targetToStopOn; the scene seeds it
  bool storeCoins = true;  // false: the coins change in memory only (a picture of the screen)
  // Told the ticket of each coin save as it is handed to the store (the machine's scene has a
  // failed one stop play as any failed save does); may be empty.
  std::function<void(int64_t ticket)> onSave;

  // The first live FortuneWheel of the running scene (see FortuneWheelConfig::Instance).
  static Ref<FortuneWheel> Instance();

  int32_t Coins() const { return _coins; }
  void SetCoins(int32_t value);  // stores and saves "COINS_COUNT", shows "{0:n0}"
  int32_t SelectedReward() const { return _selectReward; }
  void SetSelectedReward(int32_t value);
  int32_t rewardCount() const;
  int32_t targetToStopOn() { return random.Range(0, kTargets); }

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

  void onClickSpinNow();
  void StartSpin();
  void GivePrize();
  void PlayHitClip();

  // The segment the pointer shows when the wheel rests at `angle` degrees (the prize a spin
  // to that angle pays); -1 without prizes.
  int32_t SegmentAt(float angle) const;
  float wheelAngle() const;  // degrees, as drawn
  // Where a spin to `target` ends: anglePerReward × target + speedMultiplier whole turns.
  float EndAngle(int32_t target) const;
  int32_t lastTarget() const { return lastTarget_; }  // of the last spin, -1 before any
  // Peg strikes heard and dropped (all voices busy) since creation, for tests.
  int32_t ticksPlayed() const { return ticksPlayed_; }
  int32_t ticksDropped() const { return ticksDropped_; }

 protected:
  std::array<int32_t, 3> ChaseStarts() const override { return {0, 10, 20}; }
  void OnShown(bool shown) override;

 private:
  enum : uint32_t { kPartTag = 1u << 16, kPegTag = 2u << 16, kPointerTag = 3u << 16, kTagMask = 0xffffu };
  Task Rotate(float time, float endAngle);
  Task CountUp(Ref<Text> label, int32_t from, int32_t to);
  void BuildPhysics();
  // The physics wheel to the drawn one over `seconds` of game time, then its contacts; `flush`
  // steps even when less than a step has gathered.
  void FollowWheel(float seconds, bool flush = false);
  float accumulator_ = 0;  // game time not yet stepped
  void SetWheelAngle(float degrees);
  void StoreCoins(int32_t value, const int32_t* prizeDue);
  Task WaitForSave();  // until the newest coin save is in the file (see the top of the file)
  void HandedOver(int64_t ticket);
  int64_t save_ = 0;                    // its ticket; 0 once written
  std::shared_ptr<Physics2D> physics_;  // shared by copies of the component (templates)
  int32_t wheelBody_ = -1;
  int32_t pointerBody_ = -1;
  float physicsDegrees_ = 0;    // the physics wheel's angle, not wrapped
  float drawnDegrees_ = 0;      // the drawn wheel's angle the physics last followed
  float setDegrees_ = 0;        // the drawn wheel's angle as last set (not wrapped)
  int32_t pendingTarget_ = -1;  // drawn by the press for the StartSpin it calls
  int32_t lastTarget_ = -1;
  int32_t ticksPlayed_ = 0;
  int32_t ticksDropped_ = 0;
};

class LightFlash : public ComponentOf<LightFlash, LightRing> {
 public:
  // Collects the lights under lightsParent and starts RandomAnimate.
  void Awake() override;
  void OnEnable() override;
  // Stops every task, shows the idle pattern or the chase at even odds, and comes back after
  // 5 to 10 seconds.
  void RandomAnimate();
  bool Call(std::string_view operation, const Arg& arg) override;  // "RandomAnimate"

 protected:
  void OnShown(bool shown) override;
  std::array<int32_t, 3> ChaseStarts() const override {
    const int32_t l = lightCount();
    return {0, l / 3, 2 * l / 3};
  }
};

}  // namespace slots
