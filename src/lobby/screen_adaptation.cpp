/*
 * Fits a camera's view to the screen, or its picture to a UI rectangle. ResetAspect adjusts the
 * camera once, in Awake, so that the width of the view holds while its height follows the screen's
 * shape. Pixelation has cam draw into a texture sized from the rectangle and hands the same
 * texture to the object's RawImage.
 */
#include "lobby/screen_adaptation.h"

#include <cmath>
#include <cstdio>

#include "platform/engine.h"

namespace slots {

void ResetAspect::Awake() {
  Ref<Camera> camera = gameObject().GetComponent<Camera>();
  if (!camera) return;
  if (projection == CameraProjection::Orthographic) {
    const float s = camera->orthographicSize;
    const float h = static_cast<float>(Screen::height());
    const float w = static_cast<float>(Screen::width());
    if (w <= 0.0f) return;
    // Keeps size * w / h at s * 800 / 480. With s = 5, an 800x480 screen leaves 5, and a 4:3
    // screen gives 16.67 * 0.75 * 0.5 = 6.25.
    camera->orthographicSize = ((s + s) * 800.0f / 480.0f) * h / w * 0.5f;
  } else {
    const float f = camera->fieldOfView;
    const float a = camera->aspect();
    if (a <= 0.0f) return;
    // Keeps the horizontal view that f gives at aspect 1.4: 60 degrees stays 60 there and becomes
    // about 32 at aspect 2.8. The two long constants convert degrees to radians and back.
    camera->fieldOfView = 2.0f * std::atan(std::tan(f * 0.017453292f * 0.5f) / (a / 1.4f)) * 57.29578f;
  }
}

int RoundHalfEven(float x) {
  const float fl = std::floor(x);
  const float diff = x - fl;
  long r = static_cast<long>(fl);
  // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  if (diff > 0.5f || (diff == 0.5f && (r % 2 != 0))) ++r;
  return static_cast<int>(r);
}

void Pixelation::UpdateLayout() {
  if (!cam) return;
  if (cam->targetTexture) cam->targetTexture->Release();
  Ref<RectTransform> rt = gameObject().GetComponent<RectTransform>();
  if (!rt) return;
  const float w = rt->width(), h = rt->height();
  if (RoundHalfEven(w) <= 0 || RoundHalfEven(h) <= 0) return;
  const int pw = RoundHalfEven(w * scale), ph = RoundHalfEven(h * scale);
  // A scale that leaves no pixel would make a picture of nothing; keep the released one.
  if (pw <= 0 || ph <= 0) {
    std::fprintf(stderr, "Pixelation: scale %g leaves no pixels; the camera keeps its target\n",
                 static_cast<double>(scale));
    return;
  }
  auto target = RenderTarget::Make(pw, ph, 24);
  cam->targetTexture = target;
  if (Ref<RawImage> raw = gameObject().GetComponent<RawImage>()) raw->renderTexture = target;
}

void Pixelation::Start() {
  started_ = true;
  UpdateLayout();
}

bool Pixelation::Call(std::string_view operation, const Arg&) {
  if (operation != "OnRectTransformDimensionsChange") return false;
  // A size change that arrives before Start is accepted but does nothing, as Start does the first
  // layout itself.
  if (started_) UpdateLayout();
  return true;
}

}  // namespace slots
