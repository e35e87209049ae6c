// CoinFly: a stream of coins that fly from around a start point to an end point, spinning as
// they go, with a coin sound. The wallet starts a run whenever the balance shown rises (it
// sends "RunAnim" with the run's length in seconds).
//
// A run spawns one coin every 0.05 s of game time while its accumulated spawn time (counted
// in single precision) is at most `inTime`: 61 coins for a 3-second run. A run started while
// another goes on resets `counttime` and starts a second chain; both chains advance the same
// count. Each coin is a copy of `objFly` placed under this object and destroyed when it
// arrives. The placement draws come from the component's own `random`, so the spins' draws
// do not depend on how many coins flew.
#pragma once

#include <glm/vec3.hpp>

#include "base/random.h"
#include "platform/audio.h"
#include "platform/component.h"

namespace slots {

class CoinFly : public ComponentOf<CoinFly> {
 public:
  static constexpr float kSpawnStep = 0.05f;  // seconds between two coins of a chain
  static constexpr float kSpread = 10.0f;     // spawn offset in x and y, world units, each way

  float inTime = 5.0f;             // seconds during which coins keep spawning
  ObjectRef objFly;                // the coin template; may be empty (no coins, sound only)
  ObjectRef startPos;              // spawn centre
  ObjectRef endPos;                // target
  glm::vec3 scale{1.0f};           // local scale given to every coin
  AudioClip sound;                 // played once per run; may be empty
  float counttime = 0;             // spawn time accumulated in the current run
  Random random{0xc01f1e5, 0x6f};  // placement and flight times

  void RunAnim(float intime);  // starts a run of `intime` seconds
  void SpawObj();              // spawns one coin and schedules the next while the run lasts
  // "RunAnim" (a Float argument: seconds) and "SpawObj".
  bool Call(std::string_view operation, const Arg& arg) override;

  int spawned() const { return spawned_; }  // coins spawned since the component was made

 private:
  int spawned_ = 0;
};

}  // namespace slots
