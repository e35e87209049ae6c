// Cameras and off-screen pictures.
//
// A Camera looks along its object's local +Z axis with +Y up and +X to the right of the
// picture (place a 2D scene's camera at z = -10 facing the origin). Screen coordinates are
// pixels of the camera's picture with the origin at the bottom-left, the space that
// Input::mousePosition uses: the screen (Screen::width × height) for a camera that draws to
// the screen, the render target's size for one that draws off-screen. A screen point's z
// is its distance in world units in front of the camera.
//
// The engine does not draw; the front end reads these fields and the matrices below.
#pragma once

#include <glm/glm.hpp>
#include <memory>

#include "platform/component.h"

namespace slots {

// An off-screen picture a camera draws into. Shared: the camera and the widget showing it
// (RawImage) hold the same one. Release frees its storage (the front end drops its pixels);
// it stays a valid object, reads released() and is not drawn into until Create() again.
class RenderTarget {
 public:
  static std::shared_ptr<RenderTarget> Make(int width, int height, int depthBits = 24);
  int width() const { return width_; }
  int height() const { return height_; }
  int depthBits() const { return depthBits_; }
  bool released() const { return released_; }
  void Release();
  void Create();
  // Increases whenever the storage is released or re-created, so a front end notices.
  unsigned storageVersion() const { return version_; }

 private:
  int width_ = 0, height_ = 0, depthBits_ = 24;
  bool released_ = false;
  unsigned version_ = 0;
  friend class Camera;
};

class Camera : public ComponentOf<Camera> {
 public:
  bool orthographic = true;
  float orthographicSize = 5.0f;  // half the visible height, world units
  float fieldOfView = 60.0f;      // vertical, degrees (perspective)
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  glm::vec4 backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  float depth = 0;                              // drawing order among cameras: lower first
  std::shared_ptr<RenderTarget> targetTexture;  // null: draws to the screen

  // Width / height. Follows the picture (screen or target) until SetAspect fixes it.
  float aspect() const;
  void SetAspect(float a) { aspect_ = a; }
  void UseScreenAspect() { aspect_ = 0; }
  glm::vec2 pixelSize() const;  // the picture's size in pixels (see top)

  // The enabled, active camera on an object named "Main Camera"; otherwise the first
  // enabled, active camera to have been enabled; empty when there is none.
  static Ref<Camera> main();
  // Every enabled, active camera, in the order they were enabled (no walk of the scene).
  static std::vector<Ref<Camera>> active();

  glm::mat4 viewMatrix() const;        // world -> camera space (OpenGL convention: looks down -Z)
  glm::mat4 projectionMatrix() const;  // camera space -> clip space, with aspect()

  glm::vec3 WorldToScreen(glm::vec3 world) const;
  glm::vec3 ScreenToWorld(glm::vec3 screen) const;
  // The same against an explicit picture size in pixels (the front end's viewport).
  glm::vec3 WorldToScreen(glm::vec3 world, glm::vec2 pixels) const;
  glm::vec3 ScreenToWorld(glm::vec3 screen, glm::vec2 pixels) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  float aspect_ = 0;  // 0: follow the picture
};

}  // namespace slots
