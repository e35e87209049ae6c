/*
 * Sets the height from originalY and the clock each frame instead of adding to it, so no drift
 * builds up.
 */
#include "effects/floating.h"

#include <cmath>

#include "platform/engine.h"

namespace slots {

void Floating::Start() { originalY = transform().position().y; }

void Floating::Update() {
  glm::vec3 p = transform().position();
  p.y = originalY + std::sin(Time::time() * speed) * floatStrength;
  transform().SetPosition(p);
}

}  // namespace slots
