// The desktop front end: an SDL window (or an off-screen surface) that draws the engine's
// current scene every frame, turns the pointer and keys into the engine's input, plays the
// game's sound through SDL_mixer and runs the real-time frame loop.
//
// It only reads the scene: world SpriteRenderers and LineRenderers through the main camera,
// then every Canvas's widgets (Image, Text, RawImage, Button tints). The game never knows it
// is there; a headless run simply does not create one.
//
// Layout and output: the scene is laid out in 800 × 480 layout pixels (origin bottom-left).
// The output (window or surface) shows that layout scaled uniformly to fit, centred, with
// black bars on the sides that do not fit (letterbox). Screen::width/height stay 800 × 480,
// because the picture the cameras make always has the layout's shape.
//
// Canvases: sortingOrder >= 0 draws above the world (higher above lower); a canvas with a
// negative sortingOrder draws behind the world (backgrounds). A canvas's own rectangle is the
// whole layout; its children are placed from the canvas's pivot (its RectTransform's pivot,
// the layout's centre when it has none), so a child at local (0, 0) sits at layout (400, 240)
// and with a canvas pivot of (0, 0) local positions are layout coordinates.
//
// Panels with an Animator: state "hidden" is not drawn (after a short fade and shrink); a
// change to any other state fades and scales in; a trigger that leaves the state as it is
// (say "Open" on a shown panel, or "Win") plays a short pulse. An Animator's entry state ""
// is drawn. All of this is render-side state of the front end; the scene is not changed.
//
// Input: a press hits the top-most widget under the pointer that takes input (an Image with
// raycastTarget, a RawImage, a Button, a Toggle or an InputField); the nearest Button on it or
// above it gets Button::Press, and on release Button::Release, then Button::Click when the
// pointer is still over it (the button model refuses clicks on non-interactable buttons). A
// Toggle gets Toggle::Click for such a click; an InputField starts being edited: typed text
// goes through InputField::SetText (Backspace removes a character) and Enter, or a click
// elsewhere, ends it with InputField::EndEdit. A drag of more than a few pixels inside a
// ScrollRect moves its content instead (and cancels the click).
// Input::SetMouseButton/SetMousePosition follow the pointer. Escape (and the Android back key)
// is Key::Escape; Space presses the spin shortcut's button (see SetSpinShortcut) and also
// feeds Key::Space; Enter and the arrows feed their keys.
//
// Frames: the loop draws only frames that differ from the one on show. Before drawing it
// fingerprints what the frame would draw (every quad's picture, corners, colour and clip,
// through the same passes that draw), and presents nothing when that matches the frame on
// show and no window event asked for a redraw. While nothing is drawn it sleeps until input,
// the engine's next scheduled event, or kIdleStep at the longest, stepping the game by the
// real time that passed: game time keeps pace with the wall clock however long the loop
// sleeps. FrontEndOptions::drawEveryFrame (or SLOTS_DRAW_EVERY_FRAME=1 in the environment)
// turns that off.
//
// Main thread only. One front end at a time (SDL is process-wide).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/picture.h"
#include "platform/widgets.h"

namespace slots {

class Engine;

struct FrontEndOptions {
  bool offscreen = false;  // draw into a memory surface; no window, no display needed
  int width = 800;         // window (or surface) size in pixels
  int height = 480;
  bool softwareRenderer = false;  // force the software renderer (always so when offscreen)
  bool audio = true;              // open SDL_mixer; false: the headless recorder stays
  // Open the sound after the first frame: once it is presented a worker loads SDL_mixer and
  // opens the device (a sound server may take tens of milliseconds to answer; the launch
  // waits for neither), and a step of the engine named by HandSoundOverIn hands the sound to
  // it as soon as it is open, at the latest kAudioWaitFrames steps after the first frame.
  bool audioAfterFirstFrame = false;
  bool vsync = false;  // start with vertical sync (window only; Run then follows Application::vSync)
  std::string title = "Slots";
  std::string fontFile;         // "" = DejaVu Sans Bold from fonts-dejavu-core
  bool drawEveryFrame = false;  // draw and present every frame, changed or not
};

// Where the layout lands in the output: output pixel = offset + layout × scale, with the
// layout's y turned over (layout y up, output y down).
struct Viewport {
  float x = 0, y = 0;  // output pixels of the layout's top-left corner
  float scale = 1;     // output pixels per layout pixel
  int outputWidth = 800, outputHeight = 480;
};

// The size of the layout every scene is made for.
inline constexpr float kLayoutWidth = 800.0f;
inline constexpr float kLayoutHeight = 480.0f;

// With FrontEndOptions::audioAfterFirstFrame, the step this many steps after the first frame
// was presented waits for the sound device if it is not open yet.
inline constexpr int kAudioWaitFrames = 30;

// Largest stall the loop feeds the engine, seconds: a turn that took this much longer than the
// sleep the loop chose (a dragged window, a slow disk) does not make the game jump further.
// The chosen sleep itself is always game time.
inline constexpr float kMaxFrameSeconds = 0.1f;

// Longest the loop sleeps between two steps when nothing is to be drawn, seconds: what an
// Update hook changes by polling the clock shows at most this late. Work finished on other
// threads that the game polls for (a save written, a picture picked, the sound opened) wakes
// the loop at once (WakeMainLoop); timed tasks and delayed calls wake it when they are due.
inline constexpr float kIdleStep = 0.5f;

// The clock the frame loop runs by: the wall clock and SDL's event queue unless a test puts
// its own in (SdlFrontEnd::SetLoopClock), so that a run of the real loop is deterministic.
struct LoopClock {
  std::function<double()> now;  // seconds, never going back
  // Sleeps `seconds`; with `untilInput`, an event arriving on SDL's queue ends it early (the
  // event stays queued).
  std::function<void(double seconds, bool untilInput)> sleep;
};

// Opening the display on X11 parses the locale's compose table (half a megabyte of text,
// for the compose key in text entry) when the input method opens. Xlib can keep the parsed
// table in a cache folder of the player's (XCOMPOSECACHE; not for root) and read it back on
// later starts: this points it at `dir` (made when missing) unless the player chose one.
// It changes the environment: call it before any thread starts.
void CacheComposeTableIn(const std::filesystem::path& dir);

// Opening the display, SDL connects to the session bus (for input methods and the screen
// saver). With no bus address in the environment and no bus at $XDG_RUNTIME_DIR/bus, libdbus
// forks the whole game to start dbus-launch from the PATH, which takes milliseconds even when
// no dbus-launch is there to start. When none is, this sets an address that fails at once
// (the same outcome: no bus), so nothing is forked. It changes the environment: call it
// before any thread starts. True when it set it.
bool SkipHopelessBusLaunch();

class SdlFrontEnd {
 public:
  // Opens SDL (video unless offscreen, events, image, ttf, and mixer when options.audio),
  // the window or surface and its renderer. Returns null with the reason in *error when SDL
  // or the renderer cannot be opened. With no audio device the headless recorder stays
  // installed (one log line). A missing font draws no text (one log line).
  static std::unique_ptr<SdlFrontEnd> Create(const FrontEndOptions& options, std::string* error = nullptr);
  ~SdlFrontEnd();
  SdlFrontEnd(const SdlFrontEnd&) = delete;
  SdlFrontEnd& operator=(const SdlFrontEnd&) = delete;

  // With audioAfterFirstFrame: the engine whose steps hand the sound over (without this call
  // the sound stays off). Create does not touch the engine, so a worker may be building the
  // first scene meanwhile; call this once that is done.
  void HandSoundOverIn(Engine& engine);

  // Feeds one SDL event to the game's input (see the top of the file). Mouse coordinates are
  // window (or surface) coordinates. SDL_QUIT and window close mark the front end closed.
  // Minimising the window or leaving it pauses the current engine (Engine::SetPaused), and
  // restoring it or coming back resumes it; Run does not step a paused engine.
  void HandleEvent(const SDL_Event& event);
  // Polls SDL's queue and handles every pending event.
  void PumpEvents();
  // Draws the engine's current scene and presents it (a window shows it; an off-screen
  // surface keeps it for ReadPixels), changed or not.
  void Draw();
  // Draws and presents the current scene only when it would differ from the frame on show
  // (or a window event asked for it, or drawEveryFrame is set). True when it presented. On
  // the software renderer only the part that differs is drawn again and sent to the window.
  bool DrawIfChanged();
  // One turn of the loop with an explicit frame duration: Engine::Step(dt), then
  // DrawIfChanged. Tests step the front end with it.
  bool Frame(Engine& engine, float dt = 1.0f / 60.0f);
  // Frames presented since the front end was made.
  long presentedFrames() const { return presented_; }
  // The frame loop on the current engine: events, Engine::Step(the time since the last step,
  // a stall beyond the chosen sleep cut to kMaxFrameSeconds), DrawIfChanged (with vertical
  // sync as Application::vSync asks), then sleep to Application::targetFrameRate (the
  // display's rate when it is not positive), or longer while nothing is drawn (see the top of
  // the file). Returns 0 when the window closed or Application::Quit ran.
  int Run(Engine& engine);
  // The clock Run reads and sleeps on from now on; an empty one is the wall clock.
  void SetLoopClock(LoopClock clock) { loopClock_ = std::move(clock); }
  bool closed() const { return closed_; }
  bool drawsEveryFrame() const { return drawEveryFrame_; }

  // The last drawn frame, the output's size.
  Picture ReadPixels() const;

  // Space presses this object's Button (usually the machine's spin button) when a press at its
  // centre would reach it (nothing that takes the pointer covers it). The function is asked at
  // each key press; an empty result (no machine in this scene) does nothing.
  void SetSpinShortcut(std::function<ObjectRef()> target) { spinShortcut_ = std::move(target); }

  Viewport viewport() const;
  glm::vec2 WindowToLayout(glm::vec2 window) const;
  glm::vec2 LayoutToWindow(glm::vec2 layout) const;
  // The mixer is the sound backend (with audioAfterFirstFrame: from the step after the first
  // frame presented).
  bool audioOpen() const { return audioOpen_; }
  bool softwareRenderer() const { return software_; }
  // Pictures decoded and held for drawing (the scene shown and the one left last).
  size_t picturesHeld() const;
  // Bytes of drawn text held for the next frames.
  size_t textBytesHeld() const;
  SDL_Renderer* renderer() const { return renderer_; }

  struct Impl;  // drawing state (textures, fonts, panel looks)

 private:
  SdlFrontEnd() = default;
  struct AudioStart;  // the sound device opening on a worker (audioAfterFirstFrame)
  void StartAudioLater();
  // Draws and presents the frame; `partial`: only where it differs from the frame on show.
  void Present(bool partial);
  void PressAt(glm::vec2 layout);
  void MoveTo(glm::vec2 layout);
  void ReleaseAt(glm::vec2 layout);
  void KeyDown(const SDL_KeyboardEvent& key);
  void KeyUp(const SDL_KeyboardEvent& key);
  Ref<InputField> EditedField() const;
  void StopEditing();
  void TypeText(const char* utf8);
  void TakeActivation();
  void StartEditing(ObjectRef field, bool selectAll);
  Ref<InputField> CancelEditing();
  void Backspace();

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // offscreen output
  SDL_Renderer* renderer_ = nullptr;
  bool software_ = false;
  bool vsync_ = false;
  bool audioOpen_ = false;
  bool closed_ = false;
  bool minimised_ = false;  // the engine is paused while either holds
  bool unfocused_ = false;
  int displayRate_ = 60;
  bool drawEveryFrame_ = false;
  bool redraw_ = true;     // a window event asked for a full frame
  bool hasShown_ = false;  // shown_ holds the fingerprint of the frame on show
  uint64_t shown_ = 0;
  long presented_ = 0;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<AudioStart> audioStart_;
  std::function<ObjectRef()> spinShortcut_;
  LoopClock loopClock_;

  // Pointer state between press and release.
  bool pointerDown_ = false;
  glm::vec2 pressPoint_{0.0f};
  glm::vec2 lastPoint_{0.0f};
  bool dragging_ = false;
  ObjectRef pressedButton_;  // object carrying the pressed Button
  ObjectRef dragScroll_;     // object carrying the ScrollRect under the press
  ObjectRef spaceButton_;    // object whose Button Space pressed
  ObjectRef editing_;        // object whose InputField takes the typed text
};

// --- layout queries (also for tests) ------------------------------------------------------------

// The object's local space to layout pixels (origin bottom-left) when it is under a canvas;
// empty for world objects. Panel animations are not included.
std::optional<glm::mat4> LayoutMatrix(const GameObject& object);
// The axis-aligned box around the object's RectTransform in layout pixels: x, y of the
// bottom-left corner, width, height. Empty when it is not under a canvas or has no RectTransform.
std::optional<glm::vec4> LayoutRect(const GameObject& object);
// A world point through the main camera to layout pixels (x, y; z: distance in front of the
// camera). Empty without a main camera.
std::optional<glm::vec3> WorldToLayout(glm::vec3 world);

}  // namespace slots
