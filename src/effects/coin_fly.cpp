/*
 * Runs a self-scheduling chain of coin spawns. RunAnim resets the clock, spawns the first coin and
 * plays the sound; SpawObj then re-invokes itself by name until the clock passes inTime. Each coin
 * carries its own move and spin and is removed when the move completes.
 */
#include "effects/coin_fly.h"

#include "platform/camera.h"
#include "platform/tween.h"

namespace slots {

void CoinFly::RunAnim(float intime) {
  inTime = intime;
  counttime = 0;
  SpawObj();
  if (sound) {
    Ref<Camera> camera = Camera::main();
    PlayClipAtPoint(sound, camera ? camera->transform().position() : glm::vec3(0.0f), 1.0f);
  }
}

void CoinFly::SpawObj() {
  // Advances even when no coin can be made, so a chain without a template still comes to an end.
  counttime += kSpawnStep;
  if (objFly && startPos && endPos) {
    ObjectRef coin = Instantiate(objFly, object(), false);
    coin->SetActive(true);  // the template itself stays hidden
    coin->transform().SetLocalScale(scale);
    const glm::vec3 from = startPos->transform().position();
    const float dx = random.Range(-kSpread, kSpread);
    const float dy = random.Range(-kSpread, kSpread);
    coin->transform().SetPosition(glm::vec3(from.x + dx, from.y + dy, from.z));
    // The flight never takes less than half a second, even for runs shorter than one.
    const float flight = random.Range(0.5f, std::max(0.5f, inTime * 0.5f));
    // With inTime at 3, a flight lasts between 0.5 and 1.5 seconds.
    tween::Move(coin, endPos->transform().position(), flight).OnComplete([coin] {
      if (coin) Destroy(coin);
    });
    tween::Rotate(coin, glm::vec3(720.0f), random.Range(5.0f, 10.0f), tween::RotateMode::FastBeyond360);
    ++spawned_;
  }
  if (counttime <= inTime) Invoke("SpawObj", kSpawnStep);
}

bool CoinFly::Call(std::string_view operation, const Arg& arg) {
  if (operation == "RunAnim") {
    // An argument that is not a Float repeats the length of the previous run, or the initial
    // inTime.
    RunAnim(arg.kind == Arg::Kind::Float ? arg.f : inTime);
    return true;
  }
  if (operation == "SpawObj") {
    SpawObj();
    return true;
  }
  return false;
}

}  // namespace slots
