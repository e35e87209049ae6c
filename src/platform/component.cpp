// Component lifecycle (Awake, OnEnable, OnDisable), build-mode deferral and delayed
// named calls. Tasks are in task.cpp, the per-frame passes in engine.cpp.
#include "platform/component.h"

#include <algorithm>
#include <cassert>

#include "platform/engine.h"
#include "platform/engine_local.h"

namespace slots {

namespace detail {

void Access::Reconcile(Component& c) {
  GameObject* o = c.owner_;
  if (!o) return;
  Engine::Impl& e = CurrentImpl();
  auto objectActive = [&c] {
    GameObject* g = c.owner_;
    return c.alive_ && g && g->alive_ && !g->sweeping_ && g->activeInHierarchy_;
  };

  bool active = objectActive();
  if (active && e.buildDepth > 0 && (!c.awoken_ || (c.enabled_ && !c.enabledCalled_))) {
    if (!c.activationPending_) {
      c.activationPending_ = true;
      e.activationPending.push_back(c.shared_from_this());
    }
    return;
  }
  if (active && !c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  // Awake (or a hook below) may have changed anything: decide on the current state.
  bool want = objectActive() && c.enabled_;
  if (want && !c.enabledCalled_) {
    c.enabledCalled_ = true;
    c.OnEnable();
    if (c.enabledCalled_) {
      if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        e.startQueue.push_back(c.weak_from_this());
      } else if (c.started_) {
        e.liveDirty = true;  // back into the per-frame list at its scene position
      }
    }
  } else if (!want && c.enabledCalled_) {
    c.enabledCalled_ = false;
    RemoveFromLive(c);
    EndTasksAndInvokes(c);
    c.OnDisable();
  }
}

void Access::ReconcileSubtree(GameObject& root) {
  // Collected first: the hooks may move or create objects while we walk.
  std::vector<std::shared_ptr<GameObject>> objects;
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    objects.push_back(o->shared_from_this());
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (auto& o : objects) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      std::shared_ptr<Component> c = o->components_[i];
      Reconcile(*c);
    }
  }
}

void Access::FlushActivations() {
  Engine::Impl& e = CurrentImpl();
  while (e.buildDepth == 0 && !e.activationPending.empty()) {
    std::vector<std::shared_ptr<Component>> batch;
    batch.swap(e.activationPending);
    for (auto& c : batch) c->activationPending_ = false;
    // Every Awake first, so each component can register itself (Instance fields) before
    // any OnEnable looks for the others.
    for (auto& c : batch) {
      GameObject* o = c->owner_;
      if (c->alive_ && o && o->alive_ && !o->sweeping_ && o->activeInHierarchy_ && !c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
    }
    for (auto& c : batch) Reconcile(*c);
  }
}

void Access::RemoveFromLive(Component& c) {
  if (c.liveIndex_ < 0) return;
  Engine::Impl& e = CurrentImpl();
  e.live[static_cast<size_t>(c.liveIndex_)] = nullptr;
  ++e.liveHoles;
  c.liveIndex_ = -1;
}

void Access::EndTasksAndInvokes(Component& c) {
  // Taken out first: stopping a task runs destructors of its locals, which may touch
  // the component again.
  auto tasks = std::move(c.tasks_);
  c.tasks_.clear();
  for (auto& s : tasks) StopTaskState(*s);
  auto invokes = std::move(c.invokes_);
  c.invokes_.clear();
  for (auto& v : invokes) {
    v->cancelled = true;
    v->owner = nullptr;
  }
}

void Access::DetachTask(TaskState& s) {
  if (!s.owner) return;
  auto& list = s.owner->tasks_;
  list.erase(std::remove_if(list.begin(), list.end(), [&s](auto& p) { return p.get() == &s; }), list.end());
  s.owner = nullptr;
}

void Access::DetachInvoke(InvokeEntry& v) {
  v.cancelled = true;
  if (!v.owner) return;
  auto& list = v.owner->invokes_;
  list.erase(std::remove_if(list.begin(), list.end(), [&v](auto& p) { return p.get() == &v; }), list.end());
}

}  // namespace detail

Component::Component(const Component& other) : std::enable_shared_from_this<Component>(), enabled_(other.enabled_) {}

Component::~Component() {
  // Normally everything ended at OnDisable; this covers a component freed without the
  // engine's sweep (its object dropped by other means).
  for (auto& s : tasks_) {
    s->owner = nullptr;
    if (!s->ended()) {
      s->stopped = true;
      if (!s->running) detail::DestroyTaskFrames(*s);
    }
  }
  for (auto& v : invokes_) {
    v->cancelled = true;
    v->owner = nullptr;
  }
  if (liveIndex_ >= 0 && Engine::HasCurrent()) detail::Access::RemoveFromLive(*this);
}

ObjectRef Component::object() const { return owner_ ? owner_->ref() : ObjectRef(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (owner_ && alive_) detail::Access::Reconcile(*this);
}

// --- delayed named calls ------------------------------------------------------------------

namespace {

void AddInvoke(Component& c, std::vector<std::shared_ptr<detail::InvokeEntry>>& mine, std::string_view operation,
               float delay, float period, bool repeating) {
  Engine::Impl& e = detail::CurrentImpl();
  auto v = std::make_shared<detail::InvokeEntry>();
  v->owner = &c;
  v->operation = operation;
  v->due = e.time + static_cast<double>(delay);
  v->period = static_cast<double>(period);
  v->minFrame = e.frame + 1;
  v->repeating = repeating;
  mine.push_back(v);
  e.invokes.push_back(std::move(v));
}

}  // namespace

void Component::Invoke(std::string_view operation, float delay) {
  if (!IsAlive() || !isActiveAndEnabled()) return;
  AddInvoke(*this, invokes_, operation, delay, 0.0f, false);
}

void Component::InvokeRepeating(std::string_view operation, float delay, float period) {
  if (!IsAlive() || !isActiveAndEnabled()) return;
  AddInvoke(*this, invokes_, operation, delay, period, true);
}

void Component::CancelInvoke() {
  for (auto& v : invokes_) v->cancelled = true;
  invokes_.clear();
}

void Component::CancelInvoke(std::string_view operation) {
  std::erase_if(invokes_, [operation](auto& v) {
    if (v->operation != operation) return false;
    v->cancelled = true;
    return true;
  });
}

bool Component::IsInvoking(std::string_view operation) const {
  return std::any_of(invokes_.begin(), invokes_.end(),
                     [operation](auto& v) { return !v->cancelled && v->operation == operation; });
}

namespace detail {

void RunInvokePass() {
  Engine::Impl& e = CurrentImpl();
  bool ended = false;
  const size_t n = e.invokes.size();  // calls scheduled during the pass wait for a later one
  for (size_t i = 0; i < n; ++i) {
    InvokeEntry* v = e.invokes[i].get();
    if (v->cancelled) {
      ended = true;
      continue;
    }
    if (e.frame < v->minFrame || e.time < v->due - kTimeTolerance) continue;
    Component* owner = v->owner;
    if (!v->repeating) {
      Access::DetachInvoke(*v);
      ended = true;
      owner->Call(v->operation, Arg{});
    } else if (v->period <= 0) {
      v->due = e.time;
      v->minFrame = e.frame + 1;
      owner->Call(v->operation, Arg{});
    } else {
      // Catch up when a long frame spans several periods, so the count of calls
      // follows game time and not the frame rate.
      while (!v->cancelled && e.time >= v->due - kTimeTolerance) {
        v->due += v->period;
        owner->Call(v->operation, Arg{});
      }
    }
  }
  if (ended) std::erase_if(e.invokes, [](auto& v) { return v->cancelled; });
}

}  // namespace detail

}  // namespace slots

namespace slots {

void Component::Update() { MarkIdle(kIdleUpdate); }
void Component::LateUpdate() { MarkIdle(kIdleLateUpdate); }

void Component::MarkIdle(uint8_t call) {
  idleCalls_ |= call;
  if (!detail::Access::WantsFrames(*this) && liveIndex_ >= 0 && Engine::HasCurrent())
    detail::Access::RemoveFromLive(*this);
}

}  // namespace slots
