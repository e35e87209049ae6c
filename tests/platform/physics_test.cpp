// The physics world: a turning kinematic body with a sensor area and a solid peg, passing a
// dynamic body held in place. Contacts are reported once per pass, the held body never moves,
// the same steps give the same contacts, and polygons that are not convex are refused.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/physics.h"

namespace slots {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint32_t kArea = 1, kPeg = 2, kPointer = 3;

struct Pass {
  int areas = 0, pegs = 0;
  std::vector<uint32_t> order;
};

// One turn of a wheel carrying a quarter-circle area on its rim and a peg, in `frames` frames.
Pass TurnOnce(int frames) {
  Physics2D world;
  const int32_t wheel = world.CreateBody(BodyKind::Kinematic, {0, 0}, 0);
  // The area spans 0 to 90 degrees on the rim, the peg sits at 180 degrees.
  const glm::vec2 area[] = {{1.5f, 0.0f}, {1.5f * 0.7071f, 1.5f * 0.7071f}, {0.0f, 1.5f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
  EXPECT_TRUE(world.AddPolygon(wheel, area, kArea, true));
  world.AddCircle(wheel, {-1.3f, 0.0f}, 0.05f, kPeg, false);
  // The pointer at 270 degrees, clear of both at the start.
  const int32_t pointer = world.CreateBody(BodyKind::Dynamic, {0.0f, -1.3f}, 0);
  world.AddCircle(pointer, {0, 0}, 0.07f, kPointer, false);
  world.Hold(pointer);
  Pass run;
  for (int f = 1; f <= frames; ++f) {
    world.TurnTo(wheel, 2.0f * kPi * static_cast<float>(f) / static_cast<float>(frames));
    world.Step(1.0f / 60.0f, 8);
    for (const ContactBegin& c : world.TakeBegun()) {
      const uint32_t other = c.tagA == kPointer ? c.tagB : c.tagA;
      EXPECT_TRUE(c.tagA == kPointer || c.tagB == kPointer);
      if (other == kArea) {
        EXPECT_TRUE(c.sensor);
        ++run.areas;
      } else {
        EXPECT_FALSE(c.sensor);
        ++run.pegs;
      }
      run.order.push_back(other);
    }
    EXPECT_FLOAT_EQ(world.Position(pointer).x, 0.0f);
    EXPECT_FLOAT_EQ(world.Position(pointer).y, -1.3f) << "held where it was made";
  }
  EXPECT_NEAR(world.Angle(wheel), 2.0f * kPi, 1e-5f);
  return run;
}

TEST(Physics2DTest, ATurningWheelMeetsAHeldPointerOncePerPass) {
  const Pass a = TurnOnce(120);
  EXPECT_EQ(a.areas, 1);
  EXPECT_EQ(a.pegs, 1);
  // Counter-clockwise the peg (at 180) reaches the pointer (at 270) before the area (0 to 90).
  EXPECT_EQ(a.order, (std::vector<uint32_t>{kPeg, kArea}));
  const Pass b = TurnOnce(120);
  EXPECT_EQ(a.order, b.order) << "the same steps, the same contacts";
  // A fast turn with enough sub-steps still meets both.
  const Pass fast = TurnOnce(12);
  EXPECT_EQ(fast.pegs, 1);
  EXPECT_EQ(fast.areas, 1);
}

TEST(Physics2DTest, PolygonsMustBeConvexAndCounterClockwise) {
  Physics2D world;
  const int32_t body = world.CreateBody(BodyKind::Static, {0, 0}, 0);
  const glm::vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const glm::vec2 clockwise[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const glm::vec2 dented[] = {{0, 0}, {1, 0}, {0.5f, 0.2f}, {1, 1}, {0, 1}};
  const glm::vec2 line[] = {{0, 0}, {1, 0}, {2, 0}};
  const glm::vec2 two[] = {{0, 0}, {1, 0}};
  EXPECT_TRUE(world.AddPolygon(body, square, 1, false));
  EXPECT_FALSE(world.AddPolygon(body, clockwise, 1, false));
  EXPECT_FALSE(world.AddPolygon(body, dented, 1, false));
  EXPECT_FALSE(world.AddPolygon(body, line, 1, false));
  EXPECT_FALSE(world.AddPolygon(body, two, 1, false));
}

}  // namespace
}  // namespace slots
