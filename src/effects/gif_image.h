// GifImage: plays a sequence of sprites as a frame animation on its object (a UI Image, a
// SpriteRenderer, or both). Frames come from a resource folder (`gifPath`) or, when the path
// is empty, from `lstSprite` as the scene set it. The animation loops from frame `from`,
// stops on its last frame, or (blurHide) fades out over its last ten frames and hides its
// object. Other components change `gifPath` and call Gif() to restart it.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/resources.h"
#include "platform/task.h"
#include "platform/widgets.h"

namespace slots {

class GifImage : public ComponentOf<GifImage> {
 public:
  float timeWait = 0.05f;         // seconds per frame
  std::string gifPath = "GIFs/";  // resource folder of the frames; "" = use lstSprite
  Ref<Image> sp;                  // this object's Image, looked up by Gif()
  Ref<SpriteRenderer> spr;        // this object's SpriteRenderer, looked up by Gif()
  std::vector<Sprite> lstSprite;  // the frames in playing order (empty entries are skipped)
  bool loop = true;               // after the last frame, go on from `from`
  int from = 0;                   // first frame of every repeat (< number of frames)
  bool blurHide = false;          // play once, fade over the last ten frames, then hide
  TaskHandle gif;                 // the running frame task

  // (Re)loads the frames and restarts the animation from frame 0. Without frames nothing
  // starts (a running animation keeps running).
  void Gif();
  Task ChangeImage();
  // Alpha of the object's Image, keeping its colour; nothing without an Image.
  void ChangeAnpha(float a);
  void OnEnable() override;
};

}  // namespace slots
