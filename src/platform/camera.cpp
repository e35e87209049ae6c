/*
 * Keeps one shared list of enabled cameras and converts points between world and screen space.
 * OnEnable and OnDisable maintain the list that main() and active() search. Both conversions use
 * the same chain: unless a fixed aspect is set, pixelSize() feeds aspect(), which sets the visible
 * width, while the view matrix comes from the object's transform. Render targets hold just a size,
 * a released flag and a version counter, no pixels.
 */
#include "platform/camera.h"

#include <algorithm>
#include <cassert>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "platform/engine.h"

namespace slots {

// --- RenderTarget ----------------------------------------------------------------------------

std::shared_ptr<RenderTarget> RenderTarget::Make(int width, int height, int depthBits) {
  assert(width > 0 && height > 0 && "a render target needs a positive size");
  auto t = std::make_shared<RenderTarget>();
  // With NDEBUG the assert vanishes; the clamp then still turns a size of 0 into 1.
  t->width_ = std::max(width, 1);
  t->height_ = std::max(height, 1);
  t->depthBits_ = std::max(depthBits, 0);
  return t;
}

void RenderTarget::Release() {
  if (released_) return;
  released_ = true;
  // Counts only real changes of state: Release, Release, Create moves version_ from 0 to 2, not 3.
  ++version_;
}

void RenderTarget::Create() {
  if (!released_) return;
  released_ = false;
  ++version_;
}

// --- Camera ----------------------------------------------------------------------------------

namespace {

// Enabled cameras in the order they were enabled.
std::vector<Ref<Camera>>& EnabledCameras() {
  static std::vector<Ref<Camera>> cameras;
  return cameras;
}

glm::vec2 ScreenPixels() {
  if (!Engine::HasCurrent()) return {800.0f, 480.0f};
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

}  // namespace

glm::vec2 Camera::pixelSize() const {
  if (targetTexture) return {static_cast<float>(targetTexture->width()), static_cast<float>(targetTexture->height())};
  return ScreenPixels();
}

float Camera::aspect() const {
  if (aspect_ > 0) return aspect_;
  glm::vec2 px = pixelSize();
  return px.y > 0 ? px.x / px.y : 1.0f;
}

Ref<Camera> Camera::main() {
  auto& cams = EnabledCameras();
  // A Ref can turn empty while still listed, so those go before the loop dereferences the rest.
  std::erase_if(cams, [](const Ref<Camera>& c) { return !c; });
  Ref<Camera> first;
  for (const Ref<Camera>& c : cams) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->gameObject().name() == "Main Camera") return c;
    if (!first) first = c;
  }
  return first;
}

std::vector<Ref<Camera>> Camera::active() {
  std::vector<Ref<Camera>> out;
  for (const Ref<Camera>& c : EnabledCameras()) {
    if (c && c->isActiveAndEnabled()) out.push_back(c);
  }
  return out;
}

void Camera::OnEnable() {
  Ref<Camera> self(std::static_pointer_cast<Camera>(shared_from_this()));
  auto& cams = EnabledCameras();
  // Enabling again while listed keeps the old place; after OnDisable a camera rejoins at the end,
  // which matters to the fallback in main().
  if (std::find(cams.begin(), cams.end(), self) == cams.end()) cams.push_back(self);
}

void Camera::OnDisable() {
  auto& cams = EnabledCameras();
  std::erase_if(cams, [this](const Ref<Camera>& c) { return !c || c.get() == this; });
}

glm::mat4 Camera::viewMatrix() const {
  const Transform& tf = transform();
  // Only position and rotation go in, so scaling the object does not change the view.
  glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), tf.position()) * glm::mat4_cast(tf.rotation());
  // Our cameras look along +Z; OpenGL's eye space looks along -Z.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
}

glm::mat4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic) {
    float h = orthographicSize;
    return glm::ortho(-h * a, h * a, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToScreen(glm::vec3 world) const { return WorldToScreen(world, pixelSize()); }
glm::vec3 Camera::ScreenToWorld(glm::vec3 screen) const { return ScreenToWorld(screen, pixelSize()); }

glm::vec3 Camera::WorldToScreen(glm::vec3 world, glm::vec2 pixels) const {
  glm::vec4 eye = viewMatrix() * glm::vec4(world, 1.0f);
  glm::vec4 clip = projectionMatrix() * eye;
  // In perspective, w is 0 for a point in the camera's own plane; the tiny value avoids dividing
  // by zero. Behind the camera the returned z is negative.
  float w = clip.w != 0.0f ? clip.w : 1e-12f;
  glm::vec2 ndc(clip.x / w, clip.y / w);
  return {(ndc.x + 1.0f) * 0.5f * pixels.x, (ndc.y + 1.0f) * 0.5f * pixels.y, -eye.z};
}

glm::vec3 Camera::ScreenToWorld(glm::vec3 screen, glm::vec2 pixels) const {
  float a = aspect();
  glm::vec2 ndc(pixels.x > 0 ? screen.x / pixels.x * 2.0f - 1.0f : 0.0f,
                pixels.y > 0 ? screen.y / pixels.y * 2.0f - 1.0f : 0.0f);
  float d = screen.z;
  // The visible half-size at distance d. With a 60 degree view, d = 10 and aspect 1.5, the half
  // height is 10 * tan(30°) = 5.77 and the half width 8.66; orthographic extents ignore d.
  glm::vec2 half = orthographic ? glm::vec2(orthographicSize * a, orthographicSize)
                                : glm::vec2(a, 1.0f) * (d * std::tan(glm::radians(fieldOfView) * 0.5f));
  glm::vec4 eye(ndc.x * half.x, ndc.y * half.y, -d, 1.0f);
  return glm::vec3(glm::inverse(viewMatrix()) * eye);
}

}  // namespace slots
