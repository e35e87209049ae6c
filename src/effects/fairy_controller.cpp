/*
 * Turns flight requests into path animations, most of which are held back by a shared counter and
 * then by a ready flag per character. A request that gets through puts the character on its first
 * path point, flies it along the others and schedules the sound. When the flight completes, the
 * flag is set again and the character returns to its first point.
 */
#include "effects/fairy_controller.h"

#include "platform/camera.h"
#include "platform/tween.h"

namespace slots {

Ref<FairyController> FairyController::Instance;

void FairyController::Awake() { BindInstance(Instance); }

void FairyController::WildShow(int32_t indexWild) {
  wildCount += 1;
  // The count starts at -1, so request 1 makes it 0 and passes; requests 2 to 5 make it 1 to 4 and
  // return; request 6 makes it 5, which wraps to 0 and passes.
  if (wildCount >= kRation) {
    wildCount = 0;
  } else if (wildCount != 0) {
    return;
  }
  if (indexWild < 0 || indexWild >= static_cast<int32_t>(animator.size())) return;
  const size_t i = static_cast<size_t>(indexWild);
  if (i >= pointObj.size() || i >= speed.size() || !animator[i] || !pointObj[i] || pointObj[i]->childCount() == 0)
    return;
  // The flag is cleared only after the checks above, because only a completed flight sets it
  // again: cleared before an early return, it would ground the character for good.
  if (indexWild == 0) {
    if (!wild1Ready) return;
    wild1Ready = false;
  } else if (indexWild == 1) {
    if (!wild2Ready) return;
    wild2Ready = false;
  }
  const ObjectRef character = animator[i];
  const ObjectRef path = pointObj[i];
  // Characters past index 1 have no ready flag, so an earlier flight may still be moving this one.
  tween::KillTarget(character);
  const glm::vec3 rest = path->GetChild(0)->transform().position();
  character->transform().SetPosition(rest);
  std::vector<glm::vec3> points;
  for (const ObjectRef& point : path->children()) points.push_back(point->transform().position());
  const Ref<FairyController> self = Instance;
  tween::Path(character, std::move(points), speed[i], tween::PathType::CatmullRom, 10)
      .OnComplete([self, indexWild, character, path] {
        if (self) (indexWild == 0 ? self->wild1Ready : self->wild2Ready) = true;
        if (character && path && path->childCount() > 0)
          character->transform().SetPosition(path->GetChild(0)->transform().position());
      });
  ++flights_;
  StartTask(After(kSoundDelay, [this] { Sound(); }));
}

void FairyController::WirzadMoveOut(bool isOut) {
  if (isOut && Instance) Instance->WildShow(1);
}

void FairyController::Sound() {
  if (clipaction.empty() || !clipaction[0]) return;
  Ref<Camera> camera = Camera::main();
  PlayClipAtPoint(clipaction[0], camera ? camera->transform().position() : glm::vec3(0.0f), 1.0f);
}

}  // namespace slots
