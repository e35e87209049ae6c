// Physics2D: a small 2D physics world for trigger areas and collisions (Box2D 2.4 inside).
//
// The game uses it for the coin wheel: segment areas and pegs ride on a turning wheel, and a
// pointer held in place reports which area it enters and which peg strikes it. Units are
// metres and radians; there is no gravity.
//
// Box2D reports a contact, a sensor's included, only when one of the two bodies is dynamic,
// so a body that must feel the others but never move is made dynamic and held (Hold): after
// every sub-step it is put back where it was made, at rest.
//
// Time: Step(seconds, substeps) advances in equal sub-steps of the caller's choosing, so a
// run driven by the game clock gives the same contacts every time. Bodies are referred to by
// the index CreateBody returned; shapes carry a tag the caller chooses, and contacts report
// the two tags. Not thread-safe; one world per owner.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

namespace slots {

enum class BodyKind { Static, Kinematic, Dynamic };

// Two shapes that began to touch (or a shape that entered a sensor) during a step.
struct ContactBegin {
  uint32_t tagA = 0;
  uint32_t tagB = 0;
  bool sensor = false;  // one of the two is a sensor (a trigger area), not a solid
};

class Physics2D {
 public:
  Physics2D();
  ~Physics2D();
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  // A body at `position`, turned by `angle`. Returns its index, valid for the world's life.
  int32_t CreateBody(BodyKind kind, glm::vec2 position, float angle);
  // Shapes in the body's own frame. A polygon has 3 to 8 points, convex, counter-clockwise;
  // anything else is refused (returns false, adds nothing).
  void AddCircle(int32_t body, glm::vec2 centre, float radius, uint32_t tag, bool sensor);
  bool AddPolygon(int32_t body, std::span<const glm::vec2> points, uint32_t tag, bool sensor);

  // A kinematic body turns steadily to `angle` (radians, not wrapped) over the next Step.
  void TurnTo(int32_t body, float angle);
  // A dynamic body is held where it was made (see the top of the file).
  void Hold(int32_t body);

  float Angle(int32_t body) const;
  glm::vec2 Position(int32_t body) const;

  // Advances the world by `seconds` in `substeps` equal steps (at least one).
  void Step(float seconds, int32_t substeps);
  // The contacts that began since the last call, in the order they were found. The list is
  // the caller's; the world keeps none.
  std::vector<ContactBegin> TakeBegun();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace slots
