/*
 * Runs a Box2D world behind plain indices and tags. Bodies are appended to one vector and stay
 * there, so an index stays good, and each shape carries its tag in the fixture. TurnTo and Hold
 * record what is wanted, and Step carries it out around the solver's sub-steps. Contacts found
 * meanwhile gather in a second vector until TakeBegun empties it.
 */
#include "platform/physics.h"

#include <box2d/box2d.h>

#include <cassert>
#include <optional>

namespace slots {

namespace {
constexpr int32_t kVelocityIterations = 8;
constexpr int32_t kPositionIterations = 3;
// Every part of a body weighs alike; the tag tells contacts apart.
void AddFixture(b2Body* body, const b2Shape& shape, uint32_t tag, bool sensor) {
  b2FixtureDef def;
  // CreateFixture clones the shape, so callers can pass one from their own stack.
  def.shape = &shape;
  def.density = 1.0f;
  def.isSensor = sensor;
  def.userData.pointer = tag;
  body->CreateFixture(&def);
}

}  // namespace

struct Physics2D::Impl : b2ContactListener {
  struct Body {
    b2Body* body = nullptr;
    std::optional<float> turnTo;  // kinematic: the angle to reach by the end of the next Step
    bool held = false;
    b2Vec2 home{0, 0};
    float homeAngle = 0;
  };

  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<Body> bodies;
  std::vector<ContactBegin> begun;

  Impl() { world.SetContactListener(this); }

  // Box2D calls this from inside world.Step, while the world is locked against changes, so the
  // contact is only noted.
  void BeginContact(b2Contact* contact) override {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    begun.push_back({static_cast<uint32_t>(a->GetUserData().pointer), static_cast<uint32_t>(b->GetUserData().pointer),
                     a->IsSensor() || b->IsSensor()});
  }

  Body& At(int32_t index) {
    assert(index >= 0 && static_cast<size_t>(index) < bodies.size() && "no such body");
    return bodies[static_cast<size_t>(index)];
  }
};

Physics2D::Physics2D() : impl_(std::make_unique<Impl>()) {}
Physics2D::~Physics2D() = default;

int32_t Physics2D::CreateBody(BodyKind kind, glm::vec2 position, float angle) {
  b2BodyDef def;
  def.type = kind == BodyKind::Static ? b2_staticBody : kind == BodyKind::Kinematic ? b2_kinematicBody : b2_dynamicBody;
  def.position.Set(position.x, position.y);
  def.angle = angle;
  def.allowSleep = false;  // a held body rests by design and must still feel what passes
  Impl::Body body;
  body.body = impl_->world.CreateBody(&def);
  body.home = def.position;
  body.homeAngle = angle;
  impl_->bodies.push_back(body);
  return static_cast<int32_t>(impl_->bodies.size() - 1);
}

void Physics2D::AddCircle(int32_t index, glm::vec2 centre, float radius, uint32_t tag, bool sensor) {
  b2CircleShape shape;
  shape.m_p.Set(centre.x, centre.y);
  shape.m_radius = radius;
  AddFixture(impl_->At(index).body, shape, tag, sensor);
}

bool Physics2D::AddPolygon(int32_t index, std::span<const glm::vec2> points, uint32_t tag, bool sensor) {
  if (points.size() < 3 || points.size() > b2_maxPolygonVertices) return false;
  // Box2D takes the hull of the points and asserts on a degenerate one: only a strictly
  // convex, counter-clockwise polygon with edges above its weld distance is handed over.
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 a = points[i], b = points[(i + 1) % n], c = points[(i + 2) % n];
    const glm::vec2 e1 = b - a, e2 = c - b;
    if (e1.x * e1.x + e1.y * e1.y < 4.0f * b2_linearSlop * b2_linearSlop) return false;
    // The cross product is positive for a left turn: (0,0), (1,0), (1,1) gives 1, the reverse
    // order gives -1 and three points in a line give 0.
    if (e1.x * e2.y - e1.y * e2.x <= 0.0f) return false;
  }
  b2Vec2 vertices[b2_maxPolygonVertices];
  for (size_t i = 0; i < n; ++i) vertices[i].Set(points[i].x, points[i].y);
  b2PolygonShape shape;
  shape.Set(vertices, static_cast<int32>(n));
  // Set may weld or drop points; a smaller count means the shape is not the one asked for, so
  // nothing is attached.
  if (shape.m_count != static_cast<int32>(n)) return false;
  AddFixture(impl_->At(index).body, shape, tag, sensor);
  return true;
}

// For a kinematic body this takes effect in the next Step of positive duration; a second call
// before then replaces the first.
void Physics2D::TurnTo(int32_t index, float angle) { impl_->At(index).turnTo = angle; }

void Physics2D::Hold(int32_t index) {
  Impl::Body& b = impl_->At(index);
  b.held = true;
  // The pose at this call becomes the one Step restores.
  b.home = b.body->GetPosition();
  b.homeAngle = b.body->GetAngle();
  b.body->SetGravityScale(0.0f);
}

float Physics2D::Angle(int32_t index) const { return impl_->At(index).body->GetAngle(); }

glm::vec2 Physics2D::Position(int32_t index) const {
  const b2Vec2 p = impl_->At(index).body->GetPosition();
  return {p.x, p.y};
}

void Physics2D::Step(float seconds, int32_t substeps) {
  if (substeps < 1) substeps = 1;
  // This form also rejects NaN, and a pending turn waits for a later call.
  if (!(seconds > 0.0f)) return;
  const float dt = seconds / static_cast<float>(substeps);
  for (Impl::Body& b : impl_->bodies) {
    if (b.turnTo && b.body->GetType() == b2_kinematicBody) {
      // Divided by the whole duration, not dt, as the turn spans all sub-steps: from 0 to 0.2 in
      // 0.1 s gives 2 rad/s, or 0.05 in each of four sub-steps.
      b.body->SetAngularVelocity((*b.turnTo - b.body->GetAngle()) / seconds);
    }
  }
  for (int32_t i = 0; i < substeps; ++i) {
    impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
    for (Impl::Body& b : impl_->bodies) {
      if (!b.held) continue;
      // Done after each sub-step, so a push from one contact cannot carry the body into the next.
      b.body->SetTransform(b.home, b.homeAngle);
      b.body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
      b.body->SetAngularVelocity(0.0f);
    }
  }
  // The angle asked for exactly: sums of sub-steps drift by rounding.
  for (Impl::Body& b : impl_->bodies) {
    if (!b.turnTo || b.body->GetType() != b2_kinematicBody) continue;
    b.body->SetAngularVelocity(0.0f);
    b.body->SetTransform(b.body->GetPosition(), *b.turnTo);
    b.turnTo.reset();
  }
}

std::vector<ContactBegin> Physics2D::TakeBegun() {
  std::vector<ContactBegin> out;
  // Swapping hands the list over without copying and leaves an empty one behind.
  out.swap(impl_->begun);
  return out;
}

}  // namespace slots
