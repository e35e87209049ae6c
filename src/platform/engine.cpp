// The engine: current instance, scenes, the frame loop, destruction sweep and the static
// service accessors.
//
// Index:
//   current engine        Engine(), ~Engine(), Current()
//   scenes                Scene, RegisterScene, LoadScene, BuildScene, UnloadScene
//   destruction           DestroyNow, the sweep
//   per-frame list        RebuildLive, CollectLive
//   frame                 Step, Advance
//   services              Time, Input, Application, Screen
#include "platform/engine.h"

#include <fmt/core.h>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>
#include <utility>

#include "platform/component.h"
#include "platform/engine_local.h"

namespace slots {

namespace {

// Live engines, newest last; the newest is current. Tests nest a fresh engine inside a
// fixture's; when it ends the outer one is current again.
std::vector<Engine*>& LiveEngines() {
  static std::vector<Engine*> engines;
  return engines;
}
// Normally the last entry of LiveEngines(). The exception is a destructor in progress, which
// points it at the engine being torn down.
Engine* g_current = nullptr;
// Incremented before use, so the first engine gets serial 1.
std::atomic<uint64_t> g_serial{0};

}  // namespace

namespace detail {

// The static services and the Access functions reach the engine through here. The owner thread is
// checked by assert only, so builds with NDEBUG skip it.
Engine::Impl& CurrentImpl() {
  Engine& engine = Engine::Current();
  assert(engine.OwnedByThisThread() && "the engine is used off its owner thread (Engine::TakeOwnership)");
  return engine.impl();
}

// --- per-frame list -----------------------------------------------------------------------

bool Access::CollectLive(Engine::Impl& e, GameObject& o) {
  // Set by an earlier walk that found no component wanting frames anywhere in this subtree, so it
  // can be skipped whole. MarkFramed takes the mark back.
  if (o.frameless_) return true;
  // Returns false although nothing was collected: the subtree was not examined, so no ancestor may
  // be marked frameless on its account.
  if (!o.alive_ || !o.activeInHierarchy_) return false;  // an inactive subtree has nothing live (not walked)
  bool frameless = true;
  for (auto& c : o.components_) {
    if (!WantsFrames(*c)) continue;  // for good
    // Cleared even when the component is not live yet. Otherwise the subtree would be marked and
    // the rebuild after its Start would miss it.
    frameless = false;
    if (c->alive_ && c->enabledCalled_ && c->started_) {
      c->liveIndex_ = static_cast<int>(e.live.size());
      e.live.push_back(c.get());
    }
  }
  // The call must stay left of &&. With the operands swapped, the first child that wants frames
  // would stop its later siblings from being collected.
  for (auto& child : o.children_) frameless = CollectLive(e, *child) && frameless;
  o.frameless_ = frameless;
  return frameless;
}

// Stopping at the first unmarked ancestor is enough: CollectLive marks a parent only when all its
// children are marked, so everything above an unmarked object is unmarked too.
void Access::MarkFramed(GameObject* o) {
  for (; o && o->frameless_; o = o->ParentPtr()) o->frameless_ = false;
}

// Closes the null slots in place, keeping the call order and each liveIndex_ in step with its
// slot: [A, null, B] becomes [A, B] and B's index goes from 2 to 1.
void Access::CompactLive() {
  Engine::Impl& e = CurrentImpl();
  size_t w = 0;
  for (Component* c : e.live) {
    if (!c) continue;
    c->liveIndex_ = static_cast<int>(w);
    e.live[w++] = c;
  }
  e.live.resize(w);
  e.liveHoles = 0;
}

void Access::StartOne(Component& c) {
  // Cleared before the early return, so that a component disabled while it waited can be queued
  // again.
  c.startQueued_ = false;
  if (!c.alive_ || !c.enabledCalled_ || c.started_) return;  // disabled again: OnEnable requeues it
  // Both flags are set before Start runs. The dirty list makes Step rebuild it ahead of Update, so
  // a component gets its first Update in the same frame as its Start.
  c.started_ = true;
  CurrentImpl().liveDirty = true;
  c.Start();
}

void Access::PreOrder(GameObject* root, std::vector<GameObject*>& out) {
  out.push_back(root);
  for (auto& c : root->children_) PreOrder(c.get(), out);
}

// Old indices are reset first, because a component that is not collected again must not keep
// pointing at a slot. The new order is scene order: an object's own components, then its children.
void Access::RebuildLive() {
  Engine::Impl& e = CurrentImpl();
  for (Component* c : e.live) {
    if (c) c->liveIndex_ = -1;
  }
  e.live.clear();
  e.liveHoles = 0;
  e.liveDirty = false;
  for (auto& r : e.scene->roots_) CollectLive(e, *r);
}

// --- destruction --------------------------------------------------------------------------

std::shared_ptr<GameObject> Access::DestroyNow(GameObject& o) {
  // A second request for the same object, including one made from its own OnDisable or OnDestroy,
  // ends here and returns null.
  if (!o.alive_ || o.sweeping_) return nullptr;
  // Erasing the object from its owner's list below may drop the last other reference. The caller
  // gets this one and decides how long the memory stays.
  std::shared_ptr<GameObject> keep = o.shared_from_this();
  auto collect = [&o] {
    std::vector<std::shared_ptr<GameObject>> out;
    // Children are pushed in reverse so that they pop in sibling order, parents first. The shared
    // pointers keep each object allocated whatever the hooks do.
    std::vector<GameObject*> stack{&o};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      out.push_back(g->shared_from_this());
      for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(it->get());
    }
    return out;
  };

  std::vector<std::shared_ptr<GameObject>> subtree = collect();
  // The whole subtree is marked before any hook runs, so no hook sees part of it still active.
  // Every OnDisable in the subtree then comes before the first OnDestroy.
  for (auto& g : subtree) {
    g->sweeping_ = true;
    g->activeInHierarchy_ = false;
  }
  for (auto& g : subtree) {
    // By index and with a copied pointer, since a hook may add components and reallocate the
    // vector.
    for (size_t i = 0; i < g->components_.size(); ++i) {
      std::shared_ptr<Component> c = g->components_[i];
      Reconcile(*c);  // OnDisable of the live ones
    }
  }
  for (auto& g : subtree) {
    for (size_t i = 0; i < g->components_.size(); ++i) {
      std::shared_ptr<Component> c = g->components_[i];
      // A component that never awoke gets no OnDestroy.
      if (c->alive_ && c->awoken_) {
        c->alive_ = false;  // OnDestroy runs once, and Refs to it read empty from here on
        c->OnDestroy();
        // The list is taken out of the component first, so a hook that registers another does not
        // change the vector being walked.
        for (auto& hook : std::exchange(c->onDestroyed_, {})) hook();
      }
    }
  }
  // Walk again: the hooks may have added children or components.
  for (auto& g : collect()) {
    g->sweeping_ = true;
    g->activeInHierarchy_ = false;
    for (auto& c : g->components_) {
      RemoveFromLive(*c);
      EndTasksAndInvokes(*c);
      c->alive_ = false;
    }
    // Objects turn dead only here, after all hooks, while each component went dead just before its
    // own OnDestroy.
    g->alive_ = false;
  }

  auto parent = o.parent_.lock();
  auto& from = parent ? parent->children_ : o.scene_->roots_;
  from.erase(std::remove(from.begin(), from.end(), keep), from.end());
  return keep;
}

// Takes the surviving roots out of the scene, so that UnloadScene cannot reach them. Only roots
// are looked at: the mark on a child does not save it. A root already waiting to be destroyed
// stays behind and ends with the old scene.
std::vector<std::shared_ptr<GameObject>> Access::TakeSurvivors(Engine::Impl& e) {
  std::vector<std::shared_ptr<GameObject>> kept;
  if (!e.scene) return kept;
  for (auto& r : e.scene->roots_) {
    if (r->alive_ && r->survivesLoad_ && !r->destroyPending_) kept.push_back(r);
  }
  std::erase_if(e.scene->roots_,
                [&kept](const auto& r) { return std::find(kept.begin(), kept.end(), r) != kept.end(); });
  return kept;
}

// Every object in the subtree is repointed, because DestroyNow finds a root's list through scene_.
// The root must already be out of its old scene's list, which TakeSurvivors sees to.
void Access::MoveToScene(GameObject& root, Scene& scene) {
  std::vector<GameObject*> subtree;
  PreOrder(&root, subtree);
  for (GameObject* g : subtree) g->scene_ = &scene;
  scene.roots_.push_back(root.shared_from_this());
}

void Access::UnloadScene(Engine::Impl& e) {
  if (!e.scene) return;
  // OnDestroy of the old scene's objects may make new ones; they go too.
  for (int round = 0; round < 8 && !e.scene->roots_.empty(); ++round) {
    // A copy, since DestroyNow erases from roots_ during the loop.
    std::vector<std::shared_ptr<GameObject>> roots = e.scene->roots_;
    for (auto& r : roots) {
      if (auto dead = Access::DestroyNow(*r)) e.graveyard.push_back(std::move(dead));
    }
  }
  // The rounds are capped so that objects which keep making new ones cannot loop forever. What is
  // left after the eighth is parked without running its hooks.
  for (auto& r : e.scene->roots_) e.graveyard.push_back(r);
  e.scene->roots_.clear();
  e.destroyQueue.clear();
  e.delayedDestroys.clear();
  for (size_t i = 0; i < e.unloadHooks.size(); ++i) (*e.unloadHooks[i])();
}

}  // namespace detail

namespace {

void PreOrder(GameObject* root, std::vector<GameObject*>& out) { detail::Access::PreOrder(root, out); }

void ReplaceScene(Engine::Impl& e, const std::string& name, const std::function<void()>& builder) {
  // Roots marked to survive leave the old scene before it ends, with what is pending for them.
  std::vector<std::shared_ptr<GameObject>> kept = detail::Access::TakeSurvivors(e);
  // UnloadScene empties the delayed list, so entries whose topmost parent survives are saved here
  // and put back later. A surviving root's child due in two seconds still goes on time.
  std::vector<detail::DelayedDestroy> keptDestroys;
  for (const auto& d : e.delayedDestroys) {
    if (auto o = d.object.lock(); o && o->IsAlive()) {
      GameObject* top = o.get();
      while (auto p = top->parent()) top = p.get();
      if (std::find_if(kept.begin(), kept.end(), [top](const auto& k) { return k.get() == top; }) != kept.end())
        keptDestroys.push_back(d);
    }
  }
  detail::Access::UnloadScene(e);
  // The old scene is parked, not freed, because the caller may be running inside one of its
  // objects. The end of a Step frees it.
  e.deadScenes.push_back(std::move(e.scene));
  e.scene = std::make_unique<Scene>(name);
  for (auto& r : kept) detail::Access::MoveToScene(*r, *e.scene);
  e.delayedDestroys = std::move(keptDestroys);
  e.liveDirty = true;
  // A depth rather than a flag, so builders can nest. Activations are flushed only after the
  // builder has returned.
  ++e.buildDepth;
  if (builder) builder();
  --e.buildDepth;
  detail::Access::FlushActivations();
}

// Delayed entries that are due join the queue first, so both kinds go in one pass. Resetting the
// weak pointer marks an entry as moved, and the erase drops it together with entries whose object
// is already gone.
void Sweep(Engine::Impl& e) {
  if (!e.delayedDestroys.empty()) {
    for (auto& d : e.delayedDestroys) {
      if (e.time >= d.due - detail::kTimeTolerance) {
        e.destroyQueue.push_back(d.object);
        d.object.reset();
      }
    }
    std::erase_if(e.delayedDestroys, [](auto& d) { return d.object.expired(); });
  }
  // By index: OnDestroy may destroy more objects, which go in this same sweep.
  for (size_t i = 0; i < e.destroyQueue.size(); ++i) {
    std::shared_ptr<GameObject> o = e.destroyQueue[i].lock();
    // An object queued twice is harmless, as DestroyNow ignores one that is already dead.
    if (o) detail::Access::DestroyNow(*o);
  }
  e.destroyQueue.clear();
}

// A rebuild also clears the holes, so at most one of the two is needed. Compacting avoids walking
// the scene when components have only left the list.
void PrepareLive(Engine::Impl& e) {
  if (e.liveDirty) {
    detail::Access::RebuildLive();
  } else if (e.liveHoles > 0) {
    detail::Access::CompactLive();
  }
}

}  // namespace

// --- Scene --------------------------------------------------------------------------------

Scene::~Scene() = default;

std::vector<ObjectRef> Scene::roots() const {
  std::vector<ObjectRef> out;
  out.reserve(roots_.size());
  for (auto& r : roots_) {
    if (r->IsAlive()) out.emplace_back(r);
  }
  return out;
}

ObjectRef Scene::FindObject(std::string_view name) const {
  // Without this, an empty name would match the first unnamed object.
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    // A path: "/a/b" starts at a root named a; "a/b" at the first object named a
    // (depth-first) that has the rest of the path below it.
    bool anchored = name.front() == '/';
    std::string_view path = anchored ? name.substr(1) : name;
    // For "/a/b/c" the head is "a" and the rest "b/c". For "/a" there is no second slash, the rest
    // is empty and the root itself is the answer.
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    std::vector<GameObject*> order;
    for (auto& r : roots_) {
      if (anchored) {
        order.push_back(r.get());
      } else {
        PreOrder(r.get(), order);
      }
    }
    for (GameObject* o : order) {
      if (!o->IsAlive() || o->name() != head) continue;
      if (rest.empty()) return o->ref();
      // A candidate without the rest of the path below it does not end the search; the next object
      // with the same name is tried.
      if (ObjectRef found = o->Find(rest)) return found;
    }
    return {};
  }
  // Depth-first in scene order, so the first of several equal names wins. Inactive objects are
  // found too.
  std::vector<GameObject*> order;
  for (auto& r : roots_) PreOrder(r.get(), order);
  for (GameObject* o : order) {
    if (o->IsAlive() && o->name() == name) return o->ref();
  }
  return {};
}

// --- Engine -------------------------------------------------------------------------------

Engine::Engine() : impl_(std::make_unique<Impl>()) {
  impl_->serial = ++g_serial;
  // An unnamed empty scene, so that the scene pointer can be used before the first load.
  impl_->scene = std::make_unique<Scene>("");
  LiveEngines().push_back(this);
  g_current = this;
}

Engine::~Engine() {
  // Tear down as the current engine, whatever else is current, so the objects' hooks
  // reach this engine.
  g_current = this;
  Impl& e = *impl_;
  detail::Access::UnloadScene(e);
  // Objects are freed before the scenes, as they hold plain pointers to them. Step clears the two
  // lists in the same order.
  e.graveyard.clear();
  e.deadScenes.clear();
  e.scene.reset();
  e.activationPending.clear();
  // A component may outlive the engine through a reference held elsewhere, so none may keep a slot
  // in this list.
  for (Component* c : e.live) {
    if (c) detail::Access::RemoveFromLive(*c);
  }
  for (auto& s : e.tasks) {
    if (!s->ended()) {
      s->stopped = true;
      // A task that is running now is only marked as stopped, because its frames are in use.
      if (!s->running) detail::DestroyTaskFrames(*s);
    }
  }
  e.tasks.clear();
  e.invokes.clear();
  e.tickHooks.clear();
  e.unloadHooks.clear();
  auto& engines = LiveEngines();
  engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
  // Engines may end in any order: with A and then B alive, ending B makes A current, while ending
  // A leaves B current.
  g_current = engines.empty() ? nullptr : engines.back();
}

// Needs a live engine; HasCurrent asks without asserting.
Engine& Engine::Current() {
  assert(g_current && "no engine: construct an Engine first");
  return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::TakeOwnership() { impl_->owner.store(std::this_thread::get_id()); }

bool Engine::OwnedByThisThread() const { return impl_->owner.load() == std::this_thread::get_id(); }

uint64_t Engine::serial() const { return impl_->serial; }

// The earliest engine time at which waiting work is due. The current time means step now, and
// infinity means nothing is scheduled. Tick hooks and the components' own Update are not counted.
double Engine::nextScheduledTime() const {
  const Impl& e = *impl_;
  if (e.hasPendingScene || !e.startQueue.empty() || !e.destroyQueue.empty()) return e.time;
  double next = std::numeric_limits<double>::infinity();
  for (const auto& t : e.tasks) {
    if (!t || t->ended()) continue;
    // At frame 10 a task with wakeFrame 12 needs frames to pass whatever the clock says, while one
    // with 11 can wake in the next frame and is judged by its time.
    if (t->wakeFrame > e.frame + 1) return e.time;  // counted in frames, not time
    next = std::min(next, t->wakeTime);
  }
  for (const auto& v : e.invokes)
    if (v && !v->cancelled) next = std::min(next, v->due);
  for (const auto& d : e.delayedDestroys)
    if (!d.object.expired()) next = std::min(next, d.due);
  // Overdue work counts as due now: at time 5, something due at 4.8 gives 5.
  return std::max(next, e.time);
}

// Registering a name again replaces its builder.
void Engine::RegisterScene(std::string name, std::function<void()> builder) {
  impl_->registry[std::move(name)] = std::move(builder);
}

bool Engine::HasScene(const std::string& name) const { return impl_->registry.count(name) > 0; }

void Engine::LoadScene(const std::string& name) {
  Impl& e = *impl_;
  auto it = e.registry.find(name);
  if (it == e.registry.end()) {
    fmt::print(stderr, "LoadScene: no scene named \"{}\"; staying in \"{}\"\n", name, e.scene->name());
    return;
  }
  if (e.inFrame) {
    // Replacing the scene now would pull it from under the running frame, so Step does it after
    // the sweep. The last request in a frame wins.
    e.pendingScene = name;
    e.hasPendingScene = true;
    return;
  }
  std::function<void()> builder = it->second;  // the builder may register scenes
  ReplaceScene(e, name, builder);
}

// Unlike LoadScene, this replaces the scene at once, even inside a frame, and needs no registered
// name.
void Engine::BuildScene(const std::string& name, const std::function<void()>& builder) {
  ReplaceScene(*impl_, name, builder);
}

Scene& Engine::scene() { return *impl_->scene; }

std::string Engine::pendingScene() const { return impl_->hasPendingScene ? impl_->pendingScene : std::string(); }

bool Engine::inFrame() const { return impl_->inFrame; }

bool Engine::paused() const { return impl_->paused; }

// Tells components only when the state changes. Step does not read the flag, so frames go on for
// as long as the caller steps.
void Engine::SetPaused(bool paused) {
  Impl& e = *impl_;
  if (e.paused == paused) return;
  e.paused = paused;
  // Collected before the first call, because a handler may change the tree. Each target is checked
  // again in case an earlier handler destroyed it.
  std::vector<std::shared_ptr<Component>> targets;
  std::vector<GameObject*> order;
  for (auto& r : e.scene->roots_) PreOrder(r.get(), order);
  for (GameObject* o : order) {
    for (auto& c : o->components()) {
      if (c->IsAlive() && c->isActiveAndEnabled()) targets.push_back(c);
    }
  }
  for (auto& c : targets) {
    if (c->IsAlive()) c->OnApplicationPause(paused);
  }
}

void Engine::AddTickHook(std::function<void(float dt)> hook) {
  // Held by pointer, so a hook that adds another while it runs is not moved when the vector grows.
  // The unload hooks are kept the same way.
  impl_->tickHooks.push_back(std::make_unique<std::function<void(float)>>(std::move(hook)));
}

void Engine::AddUnloadHook(std::function<void()> hook) {
  impl_->unloadHooks.push_back(std::make_unique<std::function<void()>>(std::move(hook)));
}

void Engine::Step(float dt) {
  Impl& e = *impl_;
  assert(!e.inFrame && "Step called from inside a frame");
  if (e.inFrame) return;
  e.inFrame = true;

  // 1. clock
  e.unscaledDeltaTime = dt;
  // With dt 0.02 and a time scale of 0.5, deltaTime and the clock advance by 0.01 while
  // unscaledDeltaTime stays 0.02.
  e.deltaTime = dt * e.timeScale;
  e.time += static_cast<double>(dt) * static_cast<double>(e.timeScale);
  ++e.frame;

  // 2. Start of components that became active since the last frame
  if (!e.startQueue.empty()) {
    // Swapped out so that components queued by a Start wait for the next frame and do not grow the
    // list being walked.
    e.startWork.swap(e.startQueue);
    for (auto& w : e.startWork) {
      std::shared_ptr<Component> c = w.lock();
      if (!c) continue;
      detail::Access::StartOne(*c);
    }
    e.startWork.clear();
  }

  // 3. Update
  PrepareLive(e);
  // The length is fixed at the start of the pass, but each slot is read fresh, since a component
  // can leave the list during it and its slot is then null.
  for (size_t i = 0, n = e.live.size(); i < n; ++i) {
    if (Component* c = e.live[i]) c->Update();
  }

  // 4. timed tasks, then delayed calls
  detail::RunTaskPass();
  detail::RunInvokePass();

  // 5. tweens and other engine-layer systems
  for (size_t i = 0; i < e.tickHooks.size(); ++i) (*e.tickHooks[i])(e.deltaTime);

  // 6. LateUpdate
  PrepareLive(e);
  for (size_t i = 0, n = e.live.size(); i < n; ++i) {
    if (Component* c = e.live[i]) c->LateUpdate();
  }

  // 7. sweep, then a requested scene load
  Sweep(e);
  if (e.hasPendingScene) {
    // The request is cleared before the builder runs. inFrame is still set, so a LoadScene from
    // the builder becomes a new request for the next frame.
    std::string name = std::move(e.pendingScene);
    e.hasPendingScene = false;
    auto it = e.registry.find(name);
    if (it != e.registry.end()) {
      std::function<void()> builder = it->second;
      ReplaceScene(e, name, builder);
    }
  }

  // 8. per-frame input
  e.keysDown.reset();
  e.inFrame = false;
  // Only now is no update or hook of this frame on the stack, so the dead can be freed.
  e.graveyard.clear();
  e.deadScenes.clear();
}

// Runs whole steps until the unscaled time is covered, so it can overshoot: 1 second in steps of
// 0.4 takes three steps, 1.2 in all. The tolerance keeps rounding in the sum from adding an extra
// step.
void Engine::Advance(float seconds, float dt) {
  assert(dt > 0 && "Advance needs a positive step");
  if (dt <= 0) return;
  double elapsed = 0;
  while (elapsed + detail::kTimeTolerance < static_cast<double>(seconds)) {
    Step(dt);
    elapsed += static_cast<double>(dt);
  }
}

// --- services -----------------------------------------------------------------------------

float Time::time() { return static_cast<float>(detail::CurrentImpl().time); }
// Keeps the precision that time() loses in a long run: past 131072 seconds, neighbouring floats
// are 1/64 second apart.
double Time::timeAsDouble() { return detail::CurrentImpl().time; }
float Time::deltaTime() { return detail::CurrentImpl().deltaTime; }
float Time::unscaledDeltaTime() { return detail::CurrentImpl().unscaledDeltaTime; }
float Time::timeScale() { return detail::CurrentImpl().timeScale; }
// Negative scales become 0, so the clock never runs backwards.
void Time::SetTimeScale(float scale) { detail::CurrentImpl().timeScale = std::max(0.0f, scale); }
long Time::frameCount() { return detail::CurrentImpl().frame; }

namespace {
size_t KeyIndex(Key key) { return static_cast<size_t>(key); }
}  // namespace

bool Input::GetKeyDown(Key key) { return detail::CurrentImpl().keysDown.test(KeyIndex(key)); }
bool Input::GetKey(Key key) { return detail::CurrentImpl().keysHeld.test(KeyIndex(key)); }
bool Input::GetMouseButton(int button) {
  auto& e = detail::CurrentImpl();
  return button >= 0 && static_cast<size_t>(button) < e.mouseHeld.size() &&
         e.mouseHeld.test(static_cast<size_t>(button));
}
// The held left button counts as a single touch.
int Input::touchCount() { return detail::CurrentImpl().mouseHeld.test(0) ? 1 : 0; }
glm::vec2 Input::mousePosition() { return detail::CurrentImpl().mousePosition; }
void Input::PressKey(Key key) {
  auto& e = detail::CurrentImpl();
  // Checked before the held bit is set, so repeated presses of a key that is already down do not
  // count as new ones.
  if (!e.keysHeld.test(KeyIndex(key))) e.keysDown.set(KeyIndex(key));
  e.keysHeld.set(KeyIndex(key));
}
// The keysDown bit stays, so a key pressed and released between two frames is still seen by
// GetKeyDown in the next.
void Input::ReleaseKey(Key key) { detail::CurrentImpl().keysHeld.reset(KeyIndex(key)); }
void Input::SetMouseButton(int button, bool down) {
  auto& e = detail::CurrentImpl();
  if (button >= 0 && static_cast<size_t>(button) < e.mouseHeld.size())
    e.mouseHeld.set(static_cast<size_t>(button), down);
}
void Input::SetMousePosition(glm::vec2 p) { detail::CurrentImpl().mousePosition = p; }

// Only raises a flag; the current frame runs to its end and the loop's owner has to ask
// quitRequested().
void Application::Quit() { detail::CurrentImpl().quit = true; }
bool Application::quitRequested() { return detail::CurrentImpl().quit; }
int Application::targetFrameRate() { return detail::CurrentImpl().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { detail::CurrentImpl().targetFrameRate = fps; }
bool Application::vSync() { return detail::CurrentImpl().vSync; }
void Application::SetVSync(bool on) { detail::CurrentImpl().vSync = on; }

int Screen::width() { return detail::CurrentImpl().width; }
int Screen::height() { return detail::CurrentImpl().height; }
void Screen::SetSize(int w, int h) {
  auto& e = detail::CurrentImpl();
  e.width = w;
  e.height = h;
}

namespace {
std::atomic<void (*)()> gMainLoopWaker{nullptr};
}  // namespace

void SetMainLoopWaker(void (*waker)()) { gMainLoopWaker.store(waker); }

void WakeMainLoop() {
  // Loaded once, so the pointer tested is the one called even if another thread clears the waker
  // in between.
  if (void (*waker)() = gMainLoopWaker.load()) waker();
}

}  // namespace slots
