/*
 * Checks how a camera maps between world space and pixels, which camera counts as the main one,
 * and how a render target changes the picture size. The tests share a fixture with a fresh engine
 * and one camera placed ten units back on -Z, so a world point at z = 0 has a screen depth of 10.
 * Screen positions are in pixels from the bottom left, and their z is the distance along the view.
 */
#include "platform/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"

namespace slots {
namespace {

void ExpectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public ::testing::Test {
 protected:
  // Declared first, so it exists before the object and the camera are created and is destroyed
  // after their handles.
  Engine engine;
  ObjectRef obj = GameObject::Create("Main Camera");
  Ref<Camera> cam = obj->AddComponent<Camera>();
  void SetUp() override { obj->transform().SetPosition({0, 0, -10}); }
};

TEST_F(CameraTest, OrthographicConversionsUseLayoutPixelsFromBottomLeft) {
  cam->orthographicSize = 5;
  EXPECT_FLOAT_EQ(cam->aspect(), 800.0f / 480.0f);
  // orthographicSize is half the visible height, so half the width is 5 * 800 / 480, about 8.33
  // units, and that point lands on x = 800.
  const float halfWidth = 5 * 800.0f / 480.0f;
  struct Case {
    glm::vec3 world, screen;
  };
  const Case cases[] = {
      {{0, 0, 0}, {400, 240, 10}},
      {{halfWidth, 5, 0}, {800, 480, 10}},
      {{-halfWidth, -5, 3}, {0, 0, 13}},
      {{halfWidth / 2, 0, -5}, {600, 240, 5}},  // +X is to the right
  };
  for (const Case& c : cases) {
    ExpectNear(cam->WorldToScreen(c.world), c.screen);
    ExpectNear(cam->ScreenToWorld(c.screen), c.world);
  }
  obj->transform().SetPosition({2, 1, -10});  // the view follows the camera
  ExpectNear(cam->WorldToScreen({2, 1, 0}), {400, 240, 10});
}

TEST_F(CameraTest, PerspectiveConversionsRoundTrip) {
  cam->orthographic = false;
  cam->fieldOfView = 60;
  // Half of the 60 degree vertical angle at distance 10 reaches about 5.77 units up, the top edge.
  // At distance 20 the same height covers half as many pixels, so y drops from 480 to 240 + 120 =
  // 360.
  const float top = 10 * std::tan(glm::radians(30.0f));
  ExpectNear(cam->WorldToScreen({0, top, 0}), {400, 480, 10});
  ExpectNear(cam->WorldToScreen({0, top, 10}), {400, 360, 20});  // farther away, nearer the centre
  obj->transform().SetEulerAngles({10, 35, 5});
  for (glm::vec3 p : {glm::vec3(1, 2, 3), glm::vec3(-4, 0.5f, 8), glm::vec3(0, 0, 0)})
    ExpectNear(cam->ScreenToWorld(cam->WorldToScreen(p)), p);
}

TEST_F(CameraTest, RotatedCameraLooksAlongItsForwardAxis) {
  obj->transform().SetPosition({0, 0, 0});
  obj->transform().SetEulerAngles({0, 90, 0});  // +Z turned to +X
  ExpectNear(cam->WorldToScreen({10, 0, 0}), {400, 240, 10});
}

TEST_F(CameraTest, RenderTargetSetsPictureSizeAndCanBeReleased) {
  auto target = RenderTarget::Make(400, 240);
  cam->targetTexture = target;
  EXPECT_EQ(cam->pixelSize(), glm::vec2(400, 240));
  ExpectNear(cam->WorldToScreen({0, 0, 0}), {200, 120, 10});
  EXPECT_EQ(target->depthBits(), 24);
  unsigned version = target->storageVersion();
  target->Release();
  EXPECT_TRUE(target->released());
  EXPECT_NE(target->storageVersion(), version);
  target->Create();
  EXPECT_FALSE(target->released());
  cam->SetAspect(1.4f);
  EXPECT_FLOAT_EQ(cam->aspect(), 1.4f);
  // Drops the set ratio and goes back to 5 / 3, which the target and the 800 by 480 screen have in
  // common.
  cam->UseScreenAspect();
  EXPECT_FLOAT_EQ(cam->aspect(), 400.0f / 240.0f);
}

TEST_F(CameraTest, MainPrefersTheObjectNamedMainCamera) {
  ObjectRef other = GameObject::Create("Side Camera");
  Ref<Camera> side = other->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), cam);
  cam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), side);
  other->SetActive(false);
  EXPECT_FALSE(Camera::main());
  cam->SetEnabled(true);
  EXPECT_EQ(Camera::main(), cam);
  Destroy(obj);
  // Destroy only takes effect in a frame, so without this step the old main camera would still be
  // there.
  engine.Step();
  other->SetActive(true);
  EXPECT_EQ(Camera::main(), side);
}

}  // namespace
}  // namespace slots
