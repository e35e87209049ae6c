/*
 * Queues synthetic SDL mouse events and steps the engine, so a scene plays through the front end's
 * own event handling. PlaySpins repeats one cycle per spin: wait for idle, click the button, wait
 * for idle to drop. Its waits share one frame loop, which also presses waiting feature buttons,
 * and the first failed wait ends the run with an error.
 */
#include "platform/sdl/scripted_play.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/picture.h"

namespace slots {
namespace {

void PushMouse(Uint32 type, glm::vec2 window) {
  SDL_Event e{};
  e.type = type;
  const int x = static_cast<int>(std::lround(window.x)), y = static_cast<int>(std::lround(window.y));
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

}  // namespace

void ClickAt(SdlFrontEnd& front, Engine& engine, glm::vec2 layout) {
  glm::vec2 w = front.LayoutToWindow(layout);
  PushMouse(SDL_MOUSEMOTION, w);
  PushMouse(SDL_MOUSEBUTTONDOWN, w);
  front.PumpEvents();
  // This frame runs before the release is queued, so the engine steps once with the button down.
  engine.Step();
  PushMouse(SDL_MOUSEBUTTONUP, w);
  front.PumpEvents();
  engine.Step();
}

bool ClickObject(SdlFrontEnd& front, Engine& engine, const ObjectRef& object) {
  if (!object) return false;
  auto rect = LayoutRect(*object);
  if (!rect) return false;
  // The rectangle holds x, y, width and height: {100, 40, 60, 20} gives a click at (130, 50).
  ClickAt(front, engine, {rect->x + rect->z * 0.5f, rect->y + rect->w * 0.5f});
  return true;
}

PlayResult PlaySpins(SdlFrontEnd& front, Engine& engine, const PlayPlan& plan) {
  PlayResult result;
  // Without an idle callback the scene counts as idle, yet a press is confirmed by idle turning
  // false, so a plan with spins needs one.
  auto idle = [&] { return !plan.idle || plan.idle(); };
  // Runs frames until the condition holds or the time is up; clicks a waiting feature button.
  auto runUntil = [&](const std::function<bool()>& done, float seconds) {
    int64_t seen = plan.progress ? plan.progress() : 0;
    double lastChange = 0;
    // Time here is game time, so frameSeconds must be above zero. The two frames inside a feature
    // click are not counted.
    for (double t = 0; t < seconds; t += plan.frameSeconds) {
      if (done()) return true;
      if (plan.progress) {
        if (const int64_t now = plan.progress(); now != seen) {
          seen = now;
          lastChange = t;
        } else if (t - lastChange > plan.stallSeconds) {
          return false;
        }
      }
      if (plan.waitingButton) {
        if (ObjectRef b = plan.waitingButton()) ClickObject(front, engine, b);
      }
      front.PumpEvents();
      engine.Step(plan.frameSeconds);
    }
    // The last step may have met the condition just as time ran out.
    return done();
  };
  runUntil([] { return false; }, plan.startSeconds);
  // With a progress figure a spin may take as long as it keeps moving (a long free-spin series).
  const float settle = plan.progress ? 1e7f : plan.maxSecondsPerSpin;
  for (int i = 0; i < plan.spins; ++i) {
    if (!runUntil(idle, settle)) {
      result.error = "the scene did not become idle for spin " + std::to_string(i + 1);
      return result;
    }
    ObjectRef button = plan.spinButton ? plan.spinButton() : ObjectRef();
    if (!button || !ClickObject(front, engine, button)) {
      result.error = "no spin button to press";
      return result;
    }
    // A taken press makes the machine busy within a frame or two.
    if (!runUntil([&] { return !idle(); }, 0.5f)) {
      result.error = "the spin button did not start spin " + std::to_string(i + 1);
      return result;
    }
    ++result.spinsStarted;
  }
  // The loop waits before each press, so the final spin needs this wait of its own.
  if (!runUntil(idle, settle)) {
    result.error = "the last spin did not settle";
    return result;
  }
  result.ok = true;
  return result;
}

bool SaveScreenshot(SdlFrontEnd& front, const std::filesystem::path& file, std::string* error) {
  front.Draw();
  Picture pic = front.ReadPixels();
  if (pic.empty()) {
    if (error) *error = "the frame could not be read back";
    return false;
  }
  return SavePicture(file, pic, 90, error);
}

}  // namespace slots
