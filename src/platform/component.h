// Components: behaviour attached to a scene object.
//
// Derive from ComponentOf<YourType> (which supplies Clone for template copies) and
// override the hooks you need. Public fields are filled in by the scene builder.
//
// Hook order for one component:
//   Awake        once, when its object is first active, even if the component itself is
//                disabled (after a scene build: after the whole scene exists; after
//                Instantiate: after the whole copy exists)
//   OnEnable     each time it becomes enabled and active in the hierarchy
//   Start        once, before its first Update (at step 2 of the frame after it became
//                active)
//   Update       every frame while enabled and active
//   LateUpdate   every frame, after all Updates, tasks, delayed calls and tweens
//   OnDisable    each time it stops being enabled-and-active (its tasks and delayed
//                calls end just before it)
//   OnDestroy    once, when its object is swept after Destroy or the scene unloads, for
//                components whose Awake ran; from here on Refs to it read empty
//   OnApplicationPause(paused)  when the app is paused or resumed
//
// Outside a build, AddComponent on an active object runs Awake then OnEnable at once. A
// scene build or a copy runs every Awake of its components first (creation order), then
// every OnEnable, so each can register itself before any looks for the others.
//
// Named operations: override Call to answer SendMessage and Invoke by name; return
// false for names you do not have.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/task.h"

namespace slots {

namespace detail {
struct Access;
struct InvokeEntry;
struct TaskState;
}  // namespace detail

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  Component(const Component& other);  // copies the enabled flag only, never owner or tasks
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  GameObject& gameObject() const { return *owner_; }
  ObjectRef object() const;
  Transform& transform() const { return owner_->transform(); }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }
  bool IsAlive() const { return alive_ && owner_ && owner_->IsAlive(); }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  // A component that overrides neither leaves the engine's per-frame list the first time each
  // of these runs, so a scene of many still parts costs nothing a frame.
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  virtual bool Call(std::string_view /*operation*/, const Arg& /*arg*/) { return false; }
  virtual std::shared_ptr<Component> Clone() const = 0;

  // Timed tasks (see task.h). Starting runs the task at once up to its first wait.
  // Starting a task on a component that is not active and enabled is refused (the
  // returned handle is empty), as the task would be stopped at once anyway.
  TaskHandle StartTask(Task task);
  void StopTask(TaskHandle& handle);  // stops it if it is one of ours; clears handle
  void StopAllTasks();

  // Delayed named calls on this component: Call(operation) after delay seconds of game
  // time, or repeatedly every period seconds after the first delay. A call is never made
  // in the frame that asked for it; a long frame spanning several periods makes all of
  // them (a period <= 0 calls once per frame). They end with the component like tasks
  // do, and like tasks they are refused while it is not active and enabled.
  void Invoke(std::string_view operation, float delay);
  void InvokeRepeating(std::string_view operation, float delay, float period);
  void CancelInvoke();
  void CancelInvoke(std::string_view operation);
  bool IsInvoking(std::string_view operation) const;

 protected:
  // Binds a component kind's static `Instance` handle to this component, from its Awake: the
  // handle reads as this component until another binds it, and is cleared when this one is
  // destroyed (its own OnDestroy has nothing to do), so it never outlives the scene that holds
  // the component nor points into the next one. The one place a handle is set and cleared.
  template <class T>
  void BindInstance(Ref<T>& instance);

 private:
  friend class GameObject;
  friend class Engine;
  friend class Scene;
  friend struct detail::Access;
  friend ObjectRef Instantiate(ObjectRef, ObjectRef, bool);
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool alive_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
  bool startQueued_ = false;
  bool activationPending_ = false;  // waiting for the end of a scene build or copy
  int liveIndex_ = -1;              // slot in the engine's per-frame list, -1 when out
  uint8_t idleCalls_ = 0;           // kIdleUpdate | kIdleLateUpdate: which of them is the empty one
  static constexpr uint8_t kIdleUpdate = 1, kIdleLateUpdate = 2;
  void MarkIdle(uint8_t call);
  std::vector<std::shared_ptr<detail::TaskState>> tasks_;
  std::vector<std::shared_ptr<detail::InvokeEntry>> invokes_;
  std::vector<std::function<void()>> onDestroyed_;  // run once, right after OnDestroy
};

template <class T>
void Component::BindInstance(Ref<T>& instance) {
  const Ref<T> self(std::static_pointer_cast<T>(shared_from_this()));
  instance = self;
  onDestroyed_.push_back([&instance, self] {
    if (instance == self) instance.reset();
  });
}

template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  std::shared_ptr<Component> Clone() const override {
    return std::make_shared<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace slots
