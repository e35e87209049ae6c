/*
 * Plays sprite frames from one coroutine. Enabling the object calls Gif, which looks up the
 * targets, reloads the frames when a path is set and replaces the running task with a new
 * ChangeImage.
 */
#include "effects/gif_image.h"

namespace slots {

void GifImage::OnEnable() {
  // An earlier fade leaves the alpha low, so a replay has to start opaque again.
  if (blurHide) ChangeAnpha(1.0f);
  Gif();
}

void GifImage::Gif() {
  sp = gameObject().GetComponent<Image>();
  spr = gameObject().GetComponent<SpriteRenderer>();
  if (!gifPath.empty()) {
    lstSprite.clear();
    for (Sprite& s : resources::LoadAll(gifPath)) {
      if (s) lstSprite.push_back(std::move(s));
    }
  }
  if (lstSprite.empty()) return;
  StopTask(gif);
  gif = StartTask(ChangeImage());
}

void GifImage::ChangeAnpha(float a) {
  if (auto image = gameObject().GetComponent<Image>()) image->color.a = a;
}

Task GifImage::ChangeImage() {
  size_t index = 0;
  size_t skippedInARow = 0;  // a list of nothing but missing frames must not spin for ever
  for (;;) {
    const size_t n = lstSprite.size();
    if (index >= n) co_return;
    const Sprite& frame = lstSprite[index];
    if (!frame) {
      ++index;
      if (++skippedInARow > n) co_return;
    } else {
      skippedInARow = 0;
      if (sp) sp->sprite = frame;
      if (spr) spr->sprite = frame;
      co_await WaitSeconds(timeWait);
      ++index;
    }

    // Read again because lstSprite may have changed during the wait.
    const size_t count = lstSprite.size();
    if (blurHide) {
      if (index + 10 < count) continue;  // not yet in the last ten frames
      if (index >= count) {
        gameObject().SetActive(false);
        co_return;
      }
      // With 20 frames, index 10 gives alpha 1.0 and index 19 gives 0.1; index 20 then hides the
      // object.
      ChangeAnpha(static_cast<float>(count - index) / 10.0f);
    } else if (index >= count) {
      if (!loop || from < 0 || static_cast<size_t>(from) >= count) co_return;
      index = static_cast<size_t>(from);
    }
  }
}

}  // namespace slots
