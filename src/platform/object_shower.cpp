/*
 * Drops copies of a template from the top edge of an area and moves them until they fall out below
 * or grow too old. Play, also reachable by name through Call, just arms the counters; Update
 * releases and moves the copies. Pieces from an earlier Play keep falling.
 */
#include "platform/object_shower.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace slots {

void ObjectShower::Play() {
  // Seeded once, so a second Play continues the random sequence instead of repeating it.
  if (!seeded_) {
    random_.Seed(seed);
    seeded_ = true;
  }
  released_ = 0;
  target_ = std::max(count, 0);
  elapsed_ = 0;
}

void ObjectShower::Release() {
  // Counted before the template check, or Update's loop would never end without a template.
  ++released_;
  if (!objectTemplate) return;
  ObjectRef piece = Instantiate(objectTemplate, object(), false);
  const float x = random_.Range(-0.5f, 0.5f) * area.x;
  const float y = 0.5f * area.y;
  Transform& tf = piece->transform();
  tf.SetLocalPosition(glm::vec3(x, y, tf.localPosition().z));
  tf.SetLocalEulerAngles(glm::vec3(0.0f, 0.0f, random_.Range(0.0f, 360.0f)));
  const float scale = random_.Range(0.7f, 1.15f);
  tf.SetLocalScale(tf.localScale() * scale);
  Piece p;
  p.object = piece;
  p.velocity = glm::vec2(random_.Range(startSpeed.x, startSpeed.y), -random_.Range(0.0f, maxFallSpeedScale) * area.y);
  p.spin = random_.Range(-maxSpin, maxSpin);
  p.age = 0;
  piece->SetActive(true);
  pieces_.push_back(p);
}

void ObjectShower::Update() {
  const float dt = Time::deltaTime();
  if (released_ < target_) {
    elapsed_ += dt;
    // Copies are released evenly: the k-th (0-based) at k * duration / count seconds.
    const float interval = target_ > 0 ? duration / static_cast<float>(target_) : 0.0f;
    // With duration 2 and count 4, a frame reaching 1.1 s has released copies 0, 1 and 2; a zero
    // interval releases all at once.
    while (released_ < target_ && (interval <= 0 || static_cast<float>(released_) * interval <= elapsed_)) {
      Release();
    }
  }
  const float bottom = -0.5f * area.y;
  for (Piece& p : pieces_) {
    if (!p.object) continue;
    p.age += dt;
    p.velocity.y -= gravity * dt;
    Transform& tf = p.object->transform();
    glm::vec3 pos = tf.localPosition();
    pos.x += p.velocity.x * dt;
    pos.y += p.velocity.y * dt;
    tf.SetLocalPosition(pos);
    glm::vec3 euler = tf.localEulerAngles();
    euler.z += p.spin * dt;
    tf.SetLocalEulerAngles(euler);
    if (pos.y < bottom - 0.1f * area.y || p.age >= maxLifetime) {
      Destroy(p.object);
      // Destroy only marks the object, so the Ref is emptied here for the erase below to drop the
      // entry.
      p.object.reset();
    }
  }
  std::erase_if(pieces_, [](const Piece& p) { return !p.object; });
}

bool ObjectShower::Call(std::string_view operation, const Arg& /*arg*/) {
  if (operation != "Play") return false;
  Play();
  return true;
}

}  // namespace slots
