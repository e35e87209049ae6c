// ObjectShower: the celebration shower. Play() releases `count` copies of objectTemplate,
// spread evenly over `duration` seconds of game time; each copy is placed under the
// shower's object at a random point along the top edge of `area`, falls under gravity with
// a random sideways drift and spin, and destroys itself when it leaves the bottom of the
// area or after maxLifetime. Coordinates are the shower object's local space: layout pixels
// when it lives under a Canvas, world units otherwise.
//
// The copies are ordinary scene objects (an Image or SpriteRenderer on the template makes
// them visible); they end with the shower's object. The shower has its own random
// generator, seeded from `seed`, so a shower never changes the game's draws.
// Play() while a shower runs starts a new one; copies already falling keep falling.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "base/random.h"
#include "platform/component.h"

namespace slots {

class ObjectShower : public ComponentOf<ObjectShower> {
 public:
  float duration = 5;               // seconds over which the copies are released
  int count = 100;                  // copies released by one Play
  ObjectRef objectTemplate;         // what is copied (usually an inactive child); empty: nothing
  glm::vec2 area{800, 480};         // width and height, centred on the object
  float gravity = 900;              // downward acceleration, units per second²
  glm::vec2 startSpeed{-120, 120};  // range of the sideways speed at release
  float maxFallSpeedScale = 0.35f;  // initial downward speed: up to this × area height per s
  float maxSpin = 360;              // degrees per second, either way
  float maxLifetime = 4;            // seconds before a copy is removed anyway
  uint64_t seed = 0x5e0d;           // of the shower's own generator (read at the first Play)

  void Play();
  bool playing() const { return released_ < target_; }
  int liveCount() const { return static_cast<int>(pieces_.size()); }

  void Update() override;
  bool Call(std::string_view operation, const Arg& arg) override;  // "Play"

 private:
  struct Piece {
    ObjectRef object;
    glm::vec2 velocity;
    float spin;
    float age;
  };
  void Release();
  Random random_{0x5a0e};
  bool seeded_ = false;
  int released_ = 0;
  int target_ = 0;
  float elapsed_ = 0;
  std::vector<Piece> pieces_;
};

}  // namespace slots
