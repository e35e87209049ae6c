// Engine internals shared by the platform's own .cpp files: the frame state, the flat
// lists the frame walks, and the records behind task and delayed-call handles.
// Game code never includes this; it talks to the engine through engine.h.
//
// Index:
//   TaskState, InvokeEntry   records behind TaskHandle and Invoke
//   Access                   the engine's way into GameObject/Component private state
//   Engine::Impl             everything one engine instance owns
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "platform/coroutine.h"

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/task.h"

namespace slots::detail {

// Frame times are sums of float steps in double precision; a wait for exactly the time
// that n steps add up to must end on step n, not n + 1.
inline constexpr double kTimeTolerance = 1e-9;

struct TaskState {
  // The coroutine chain: the started task first, each awaited sub-task after its caller.
  // back() is the one suspended at a wait (or about to run).
  std::vector<std::coroutine_handle<Task::promise_type>> stack;
  Component* owner = nullptr;  // cleared when the owner goes away
  double wakeTime = 0;         // game time at or past which it may resume
  long wakeFrame = 0;          // first frame in which it may resume
  bool running = false;        // on the call stack right now: stopping is deferred
  bool stopped = false;
  bool finished = false;
  bool ended() const { return stopped || finished; }
};

struct InvokeEntry {
  Component* owner = nullptr;
  std::string operation;
  double due = 0;
  double period = 0;
  long minFrame = 0;  // never in the frame that scheduled it
  bool repeating = false;
  bool cancelled = false;
};

struct DelayedDestroy {
  std::weak_ptr<GameObject> object;
  double due = 0;
};

struct Access {
  // Brings the component's hook state in line with its enabled flag and its object's
  // activeInHierarchy: Awake (once), OnEnable, or stop tasks + OnDisable. Idempotent,
  // so it is safe to call again from inside the hooks it runs.
  static void Reconcile(Component& c);
  static void ReconcileSubtree(GameObject& root);
  // Runs the deferred Awake/OnEnable of a scene build or an Instantiate.
  static void FlushActivations();
  // OnDisable, OnDestroy, end of tasks and calls, then detaches the object from its
  // parent or scene. Returns the detached object so the caller decides when it is freed.
  static std::shared_ptr<GameObject> DestroyNow(GameObject& o);
  static void RemoveFromLive(Component& c);
  // Update or LateUpdate does something (until each has once run empty)
  static bool WantsFrames(const Component& c) {
    return c.idleCalls_ != (Component::kIdleUpdate | Component::kIdleLateUpdate);
  }
  static void RebuildLive();
  static void CompactLive();
  static void StartOne(Component& c);
  // Ends every object of the current scene (OnDisable, OnDestroy), then the unload hooks.
  static void UnloadScene(Engine::Impl& e);
  // Takes the roots marked to survive out of the current scene.
  static std::vector<std::shared_ptr<GameObject>> TakeSurvivors(Engine::Impl& e);
  // Puts a root (kept across a load) into `scene` as its last root.
  static void MoveToScene(GameObject& root, Scene& scene);
  static void PreOrder(GameObject* root, std::vector<GameObject*>& out);
  static void EndTasksAndInvokes(Component& c);
  static void DetachTask(detail::TaskState& s);
  static void DetachInvoke(detail::InvokeEntry& v);
  // Appends the subtree's live components in depth-first order; true when the subtree is
  // frameless (see GameObject::frameless_), which it then records.
  static bool CollectLive(Engine::Impl& e, GameObject& o);
  // A component or a child was added under o: o and everything above it may want frames.
  static void MarkFramed(GameObject* o);
  static void Copy(const GameObject& from, GameObject& to);
  // Sets t's local values so that, under parent (or as a root), it has this world
  // placement; the scale is matched axis by axis (lossy under rotated non-uniform scale).
  static void PlaceWorld(Transform& t, GameObject* parent, glm::vec3 position, glm::quat rotation, glm::vec3 scale);
};

void StopTaskState(TaskState& s);
void DestroyTaskFrames(TaskState& s);
// Runs the task until it suspends or ends. The caller keeps the state alive (the
// engine's task list does until the pass compacts it).
void ResumeTask(TaskState& s);
void RunTaskPass();
void RunInvokePass();

Engine::Impl& CurrentImpl();

}  // namespace slots::detail

namespace slots {

struct Engine::Impl {
  uint64_t serial = 0;
  std::atomic<std::thread::id> owner{std::this_thread::get_id()};  // see Engine::TakeOwnership

  // Scenes.
  std::map<std::string, std::function<void()>, std::less<>> registry;
  std::unique_ptr<Scene> scene;
  std::string pendingScene;
  bool hasPendingScene = false;
  // Objects of a replaced scene. Game code of that scene may still be on the stack (a
  // builder or hook that loaded a scene), so they are freed at the end of the next frame
  // or with the engine; they are dead already and every Ref to them reads empty.
  std::vector<std::shared_ptr<GameObject>> graveyard;
  std::vector<std::unique_ptr<Scene>> deadScenes;

  // Clock.
  double time = 0;
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  long frame = 0;
  bool inFrame = false;

  // Application and screen.
  bool paused = false;
  bool quit = false;
  int targetFrameRate = -1;
  bool vSync = true;
  int width = 800;
  int height = 480;

  // Input.
  static constexpr size_t kKeyCount = 7;
  std::bitset<kKeyCount> keysHeld;
  std::bitset<kKeyCount> keysDown;
  std::bitset<3> mouseHeld;
  glm::vec2 mousePosition{0.0f};

  // Build mode: Awake/OnEnable wait for the whole scene or copy to exist.
  int buildDepth = 0;
  std::vector<std::shared_ptr<Component>> activationPending;

  // Start queue: components that became active and have not started yet.
  std::vector<std::weak_ptr<Component>> startQueue;
  std::vector<std::weak_ptr<Component>> startWork;

  // Live list: started, enabled components on active objects, in depth-first scene
  // order. Removal leaves a hole (nullptr); an insertion asks for a rebuild.
  std::vector<Component*> live;
  bool liveDirty = false;
  size_t liveHoles = 0;

  // Tasks and delayed calls, in start order. Ended entries are compacted after a pass.
  std::vector<std::shared_ptr<detail::TaskState>> tasks;
  bool tasksEnded = false;
  int runningTasks = 0;
  std::vector<std::shared_ptr<detail::InvokeEntry>> invokes;
  bool invokesEnded = false;

  // Destruction.
  std::vector<std::weak_ptr<GameObject>> destroyQueue;
  std::vector<detail::DelayedDestroy> delayedDestroys;

  // Hooks of other engine-layer systems. Boxed so a hook that adds another hook is not
  // moved while it runs.
  std::vector<std::unique_ptr<std::function<void(float)>>> tickHooks;
  std::vector<std::unique_ptr<std::function<void()>>> unloadHooks;
};

}  // namespace slots
