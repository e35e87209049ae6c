// Playing a scene by script through the front end's own input path, for screenshots, tests
// and the benchmark: synthetic SDL mouse events go through SDL's queue and the front end's
// event handling, exactly as a player's clicks do.
//
// The front end knows nothing of machines: the plan says which button spins, when the scene
// is idle and which feature button waits for a press (scenes/play_hooks.h supplies these for
// the game's scenes).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/sdl/front_end.h"

namespace slots {

class Engine;

// A left click at a layout point: motion, button down, one engine frame, button up, one frame.
// The events are pushed to SDL's queue and handled by front.PumpEvents().
void ClickAt(SdlFrontEnd& front, Engine& engine, glm::vec2 layout);
// A click at the centre of the object's rectangle; false when it has no layout rectangle.
bool ClickObject(SdlFrontEnd& front, Engine& engine, const ObjectRef& object);

struct PlayPlan {
  int spins = 0;                             // spins to start, one after the other
  std::function<ObjectRef()> spinButton;     // the object to click for a spin
  std::function<bool()> idle;                // the scene takes a spin press now
  std::function<ObjectRef()> waitingButton;  // a feature button to click when it appears (may be empty)
  float startSeconds = 1.0f;                 // game time to let the scene start before the first spin
  float maxSecondsPerSpin = 120.0f;          // a spin that does not settle by then ends the run
  // When given: a figure that changes whenever the scene moves on. Waiting for the scene to
  // settle then has no time limit; only `stallSeconds` without a change ends the run.
  std::function<int64_t()> progress;
  float stallSeconds = 120.0f;
  float frameSeconds = 1.0f / 60.0f;  // engine step
};

struct PlayResult {
  bool ok = false;
  std::string error;     // why the run ended early
  int spinsStarted = 0;  // spins whose press was taken (the spin button went non-interactable)
};

// Lets the scene start, then for each spin clicks the spin button when idle and waits until
// the scene is idle again (clicking a waiting feature button on the way). Draws nothing.
PlayResult PlaySpins(SdlFrontEnd& front, Engine& engine, const PlayPlan& plan);

// Draws the current scene and writes the picture as PNG. False with the reason in *error.
bool SaveScreenshot(SdlFrontEnd& front, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace slots
