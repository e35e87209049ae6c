// Fitting cameras to the real screen.
//
// ResetAspect corrects the projection of the camera on its object once, when it is created,
// so that the horizontal extent laid out for the 800 × 480 reference stays visible on any
// screen shape. Pixelation makes a camera draw into an off-screen picture sized after the
// UI rectangle of its object (optionally at a reduced resolution) and shows that picture in
// the rectangle's RawImage.
#pragma once

#include <glm/glm.hpp>

#include "platform/camera.h"
#include "platform/component.h"
#include "platform/widgets.h"

namespace slots {

enum class CameraProjection { Perspective = 0, Orthographic = 1 };

class ResetAspect : public ComponentOf<ResetAspect> {
 public:
  CameraProjection projection = CameraProjection::Orthographic;  // how the camera here projects
  glm::vec2 sizeOrigin{800.0f, 480.0f};                          // kept for the scene; the correction uses 800 × 480

  // At creation, when the object carries a Camera (single precision, in this order):
  //   Orthographic: size = ((s + s) × 800 / 480) × H / W × 0.5, with Screen's W × H pixels;
  //   Perspective:  fov = 2 × atan(tan(f × 0.017453292 × 0.5) / (aspect / 1.4)) × 57.29578.
  // Applied once; later changes of the screen size are not followed.
  void Awake() override;
};

// The integer nearest to x, halves going to the even neighbour (400.5 -> 400, 401.5 -> 402).
int RoundHalfEven(float x);

class Pixelation : public ComponentOf<Pixelation> {
 public:
  Ref<Camera> cam;     // the camera whose picture is redirected
  float scale = 1.0f;  // resolution of the picture relative to the rectangle's size

  // Releases cam's current off-screen picture (if any), then, when the RectTransform here
  // rounds (RoundHalfEven) to a positive width and height, makes a new picture of
  // RoundHalfEven(w × scale) × RoundHalfEven(h × scale) pixels with a 24-bit depth buffer,
  // cam's target, shown by the RawImage here. A collapsed rectangle leaves cam's released
  // target in place.
  void UpdateLayout();

  void Start() override;  // UpdateLayout once
  // "OnRectTransformDimensionsChange" (sent when the rectangle's size changes): UpdateLayout,
  // from the first start on.
  bool Call(std::string_view operation, const Arg& arg) override;

 private:
  bool started_ = false;
};

}  // namespace slots
