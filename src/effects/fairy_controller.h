// FairyController: characters that fly along a curved path of scene points. Character 0 flies
// when a reel cell shows a wild, character 1 when a bonus game (the wheel, the treasure pick)
// ends. Flights are rationed: of all requests, for either character, only the first and then
// every fifth one (requests 1, 6, 11, ...) may start a flight, and a character already in the
// air refuses it; a refused request still counts.
//
// Scene set-up: `animator[i]` is character i (only its position is moved); `pointObj[i]`'s
// children are its path in order, child 0 also its resting point; `speed[i]` its flight time
// in seconds. Callers test Instance for presence: a scene without one shows no flights.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/task.h"

namespace slots {

class FairyController : public ComponentOf<FairyController> {
 public:
  static constexpr int32_t kRation = 5;       // a flight on every fifth request
  static constexpr float kSoundDelay = 3.0f;  // seconds from a flight's start to its sound

  static Ref<FairyController> Instance;  // the scene's; set when created

  std::vector<ObjectRef> animator;    // the characters
  std::vector<ObjectRef> pointObj;    // per character: its path points (child 0: rest)
  std::vector<float> speed;           // per character: flight seconds
  std::vector<AudioClip> clipaction;  // [0] the flight sound; empty list or clip: silent
  bool wild1Ready = true;             // character 0 may fly
  bool wild2Ready = true;             // character 1 may fly
  int32_t wildCount = -1;             // flight request counter

  void Awake() override;

  // Requests a flight of character `indexWild` (see the top of the file). An index without a
  // character, a path or a speed is dropped after counting.
  void WildShow(int32_t indexWild);
  // true: requests a flight of character 1 on Instance; false: nothing.
  void WirzadMoveOut(bool isOut);
  void Sound();  // the flight sound

  int32_t flights() const { return flights_; }  // flights started since created

 private:
  int32_t flights_ = 0;
};

}  // namespace slots
