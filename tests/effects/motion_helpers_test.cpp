// The small motion and lifetime helpers: Floating, DelayDestroy, rotation, AnimaCtrl.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/anima_ctrl.h"
#include "effects/delay_destroy.h"
#include "effects/floating.h"
#include "effects/rotation.h"
#include "platform/animation.h"
#include "platform/engine.h"

namespace slots {
namespace {

class MotionHelpers : public ::testing::Test {
 protected:
  Engine engine;
};

TEST_F(MotionHelpers, FloatingPhaseFollowsGameTimeFromTheFirstFrame) {
  engine.Advance(1.3f);  // the game clock is well past 0 before the object exists
  ObjectRef o = GameObject::Create("card");
  o->transform().SetPosition({4.0f, 2.0f, -1.0f});
  Ref<Floating> f = o->AddComponent<Floating>();
  f->speed = 2.0f;
  f->floatStrength = 0.5f;

  engine.Step();
  const float t = Time::time();
  EXPECT_FLOAT_EQ(f->originalY, 2.0f);
  EXPECT_NEAR(o->transform().position().y, 2.0f + std::sin(t * 2.0f) * 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(o->transform().position().x, 4.0f);
  EXPECT_FLOAT_EQ(o->transform().position().z, -1.0f);

  engine.Advance(0.7f);
  EXPECT_NEAR(o->transform().position().y, 2.0f + std::sin(Time::time() * 2.0f) * 0.5f, 1e-5f);
}

TEST_F(MotionHelpers, FloatingKeepsItsFirstCentreWhenSwitchedOffAndOn) {
  ObjectRef o = GameObject::Create("card");
  o->transform().SetPosition({0.0f, 3.0f, 0.0f});
  Ref<Floating> f = o->AddComponent<Floating>();
  engine.Step();

  f->SetEnabled(false);
  o->transform().SetPosition({1.0f, 10.0f, 0.0f});  // moved while the motion is off
  engine.Advance(0.5f);
  EXPECT_FLOAT_EQ(o->transform().position().y, 10.0f) << "a disabled Floating must not move the object";

  f->SetEnabled(true);
  engine.Step();
  EXPECT_FLOAT_EQ(f->originalY, 3.0f);
  EXPECT_NEAR(o->transform().position().y, 3.0f + std::sin(Time::time()), 1e-5f);
  EXPECT_FLOAT_EQ(o->transform().position().x, 1.0f);
}

TEST_F(MotionHelpers, DelayDestroyRemovesItsObjectAfterTheDelay) {
  ObjectRef o = GameObject::Create("spark");
  o->AddComponent<DelayDestroy>()->delayTime = 1.5f;
  engine.Step();  // Start schedules the destruction
  engine.Advance(1.4f);
  EXPECT_TRUE(o);
  engine.Advance(0.2f);
  EXPECT_FALSE(o);
}

// Steps the engine in frames of exactly one rotation period, so every frame runs one call
// per repeated call scheduled.
class Rotation : public MotionHelpers {
 protected:
  void SetUp() override {
    o = GameObject::Create("gear");
    r = o->AddComponent<rotation>();
    r->zRotation = 1.0f;
  }
  // Degrees turned about z over `frames` frames, starting from 0.
  float Turn(int frames) {
    o->transform().SetLocalEulerAngles(glm::vec3(0.0f));
    for (int i = 0; i < frames; ++i) engine.Step(rotation::kStepSeconds);
    float z = o->transform().localEulerAngles().z;
    return z > 359.5f ? z - 360.0f : z;
  }
  ObjectRef o;
  Ref<rotation> r;
};

TEST_F(Rotation, StepsAFixedAngleFromTheStart) {
  engine.Step(rotation::kStepSeconds);  // Start schedules the first call for the next frame
  EXPECT_NEAR(Turn(100), 100.0f, 1.01f);
}

TEST_F(Rotation, ASecondClickOnDoublesTheSpeedUntilClickOffCancelsBoth) {
  engine.Step(rotation::kStepSeconds);
  r->clickOn();
  engine.Step(rotation::kStepSeconds);
  EXPECT_NEAR(Turn(100), 200.0f, 2.01f);
  r->clickOff();
  EXPECT_FLOAT_EQ(Turn(20), 0.0f);
}

TEST_F(Rotation, DisablingCancelsAndReEnablingDoesNotRestart) {
  engine.Step(rotation::kStepSeconds);
  r->SetEnabled(false);
  EXPECT_FLOAT_EQ(Turn(20), 0.0f);
  r->SetEnabled(true);
  EXPECT_FLOAT_EQ(Turn(20), 0.0f) << "only clickOn restarts the rotation";
  r->clickOn();
  engine.Step(rotation::kStepSeconds);
  EXPECT_NEAR(Turn(50), 50.0f, 1.01f);
}

TEST_F(MotionHelpers, AnimaCtrlFiresTheNamedTrigger) {
  ObjectRef dragon = GameObject::Create("dragon");
  Ref<Animator> animator = dragon->AddComponent<Animator>();
  ObjectRef button = GameObject::Create("button");
  Ref<AnimaCtrl> ctrl = button->AddComponent<AnimaCtrl>();
  ctrl->DragonAnimator = animator;

  ctrl->Btn("Fly");
  button->SendMessage("Btn", Arg("Open"));
  EXPECT_EQ(animator->TriggerCount("Fly"), 1);
  EXPECT_TRUE(animator->isShown());

  Destroy(dragon);
  engine.Step();
  ctrl->Btn("Fly");  // the state machine is gone: nothing happens
}

}  // namespace
}  // namespace slots
