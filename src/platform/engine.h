// The engine: scenes, the frame loop and its clock, and the process-wide services that
// components reach through static accessors (Time, Application, Input, Screen).
//
// One Engine exists at a time; constructing one makes it current (tests make a fresh one
// per test; one made while another lives is current until it ends, then the other is). Nothing here knows about SDL:
// the desktop front end and the headless runner both drive the same loop by calling Step with their own frame duration,
// so a headless run only swaps the clock.
//
// One frame (Step(dt)):
//   1. game time += dt × timeScale; frame count + 1
//   2. Start of every component that became active since the last frame
//   3. Update of every enabled, active component (scene order: depth-first)
//   4. timed tasks due (in start order), then delayed named calls due
//   5. tweens (tween.h)
//   6. LateUpdate of every enabled, active component
//   7. sweep: destroy objects whose destruction is due; then a requested scene load
//      replaces the current scene whole (its objects end, with their tasks and tweens)
//   8. per-frame input state (key downs) is cleared
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace slots {

class Component;
namespace detail {
struct Access;
}

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  ~Scene();
  const std::string& name() const { return name_; }
  std::vector<ObjectRef> roots() const;
  // First object with this name, searching roots and their children depth-first.
  // A name with slashes is a path: "/a/b" starts at the root a, "a/b" at the first
  // object a (depth-first) that has a child b.
  ObjectRef FindObject(std::string_view name) const;

 private:
  friend class GameObject;
  friend class Engine;
  friend struct detail::Access;
  friend ObjectRef Instantiate(ObjectRef, ObjectRef, bool);
  std::string name_;
  std::vector<std::shared_ptr<GameObject>> roots_;
};

enum class Key { Escape, Space, Enter, Left, Right, Up, Down };

class Input {
 public:
  static bool GetKeyDown(Key key);         // went down in this frame
  static bool GetKey(Key key);             // held
  static bool GetMouseButton(int button);  // primary pointer (0) held
  static int touchCount();                 // touches arrive as the primary pointer: 1 while it is held
  static glm::vec2 mousePosition();        // layout pixels, origin bottom-left

  // Fed by the front end (or a test) before a frame.
  static void PressKey(Key key);
  static void ReleaseKey(Key key);
  static void SetMouseButton(int button, bool down);
  static void SetMousePosition(glm::vec2 p);
};

class Time {
 public:
  static float time();           // scaled game time since start, seconds
  static double timeAsDouble();  // the same in double precision
  static float deltaTime();      // scaled duration of the current frame
  static float unscaledDeltaTime();
  static float timeScale();
  static void SetTimeScale(float scale);
  static long frameCount();
};

class Application {
 public:
  static void Quit();  // the loop ends after the current frame
  static bool quitRequested();
  static int targetFrameRate();  // -1: as fast as the platform allows
  static void SetTargetFrameRate(int fps);
  static bool vSync();
  static void SetVSync(bool on);
};

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int w, int h);  // set by the front end; 800 × 480 by default
};

class Engine {
 public:
  Engine();
  // Ends the current scene (OnDisable, OnDestroy, tasks), runs the unload hooks, then
  // drops every hook.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static Engine& Current();
  static bool HasCurrent();
  // Threads: the engine, its scenes and every object, component, task and tween in them belong
  // to one thread at a time, the owner, and only the owner touches them. The thread that makes
  // the engine owns it first. Ownership moves when another thread calls TakeOwnership; the two
  // must order that themselves (the old owner is done with the engine and the new one has
  // joined it or waited for it). slots' window builds its first scene on a worker, which takes
  // the engine first, and the main thread takes it back once that worker is joined. Debug
  // builds check the rule wherever the engine's state is reached (objects, time, input, tasks).
  void TakeOwnership();
  bool OwnedByThisThread() const;

  // Unique to this instance within the process: systems that attach themselves lazily
  // tell a new engine from an old one that lived at the same address.
  uint64_t serial() const;

  // Scenes by name. LoadScene during a frame takes effect at its end (the last request
  // of a frame wins); outside a frame it happens at once. An unregistered name is logged
  // and ignored. The builder creates the scene's objects; Awake and OnEnable of the
  // components it adds run after the builder returns, in creation order (component.h).
  // The old scene's objects end first: OnDisable, OnDestroy, tasks, delayed calls and
  // pending Destroy calls, then the unload hooks run.
  void RegisterScene(std::string name, std::function<void()> builder);
  bool HasScene(const std::string& name) const;
  void LoadScene(const std::string& name);
  // Builds an unnamed-registry scene at once (tests): replaces the current scene.
  void BuildScene(const std::string& name, const std::function<void()>& builder);
  Scene& scene();
  std::string pendingScene() const;

  // The frame loop. Step runs one frame of dt seconds (before the time scale).
  // Advance runs frames of dt until at least `seconds` of unscaled time have passed.
  static constexpr float kDefaultStep = 1.0f / 60.0f;
  void Step(float dt = kDefaultStep);
  void Advance(float seconds, float dt = kDefaultStep);
  bool inFrame() const;
  // Game time (as Time::timeAsDouble) of the earliest thing the engine itself has scheduled:
  // a timed task's wake, a delayed call, a delayed destroy. Now when something is due at
  // the next frame whatever the time (a task waiting one frame, a pending start, destroy or
  // scene load); +infinity when nothing is scheduled. Tweens and Update hooks are not
  // counted: they run every frame. A front end that has nothing to draw may sleep until then.
  double nextScheduledTime() const;

  // Pause and resume, as a phone does when the app goes to the background: runs
  // OnApplicationPause(paused) of every enabled component on an active object. The clock
  // is not stopped here; the front end stops stepping while paused.
  void SetPaused(bool paused);
  bool paused() const;

  // Engine-layer systems (tweens, audio) hook into the frame without the engine knowing
  // them. Tick hooks run at step 5 of the frame with the scaled dt; unload hooks run when
  // the current scene is replaced or the engine ends. Hooks live as long as the engine.
  void AddTickHook(std::function<void(float dt)> hook);
  void AddUnloadHook(std::function<void()> hook);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A front end's frame loop sleeps while nothing moves. Work that another thread finishes and
// the game only polls for (a save written, a picture picked, the sound opened) calls
// WakeMainLoop, so that what follows from it shows at once rather than at the loop's next
// idle step. The front end installs what wakes it; any thread may call; nothing happens when
// none is installed.
void SetMainLoopWaker(void (*waker)());
void WakeMainLoop();

}  // namespace slots
