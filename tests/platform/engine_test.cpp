// The frame loop: phase order, clock, scene loading, hooks, pause, input and the
// current-engine rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"

namespace slots {
namespace {

using Log = std::vector<std::string>;

// Logs when it is destroyed, which makes the end of a suspended task visible: as a local of a
// coroutine it dies with the coroutine's frame.
struct Guard {
  Log* log;
  std::string name;
  ~Guard() { log->push_back(name + ".gone"); }
};

// Logs one line per phase it takes part in.
class Phases : public ComponentOf<Phases> {
 public:
  Log* log = nullptr;
  std::string tag = "p";
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    if (spawnInUpdate) {
      // Cleared before the child is made, so one request spawns one child.
      spawnInUpdate = false;
      auto child = GameObject::Create("spawned")->AddComponent<Phases>();
      child->log = log;
      child->tag = "spawned";
    }
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  // Receives the calls scheduled with Invoke by their name, and answers false for a name it does
  // not know.
  bool Call(std::string_view operation, const Arg&) override {
    if (operation != "Later") return false;
    Note("Invoke");
    return true;
  }
  Task Ticks() {
    for (;;) {
      // Logged before the wait, so each resumption leaves exactly one line.
      Note("Task");
      co_await NextFrame();
    }
  }
  Task Forever() {
    // The name is built when the body first runs, so log and tag must be set before the task is
    // started. The wait after it is longer than any test runs, so the guard goes only when the
    // task is ended from outside.
    Guard g{log, tag + ".task"};
    co_await WaitSeconds(1000);
  }
  bool spawnInUpdate = false;

 private:
  // There is no null check: log must be set before the first hook that logs.
  void Note(const std::string& what) { log->push_back(tag + "." + what); }
};

TEST(Frame, PhasesRunInOrder) {
  // Declared before the engine so that it outlives it: the engine's end still runs OnDestroy
  // hooks, which write here. The other tests keep the same order.
  Log log;
  Engine engine;
  engine.AddTickHook([&](float) { log.push_back("tweens"); });
  ObjectRef o = GameObject::Create("o");
  auto p = o->AddComponent<Phases>();
  p->log = &log;
  // Uses up Start, so the frame checked below holds only the recurring phases.
  engine.Step();
  log.clear();
  p->StartTask(p->Ticks());
  p->Invoke("Later", 0);
  // Drops anything logged while the task was being started; the list below is one frame alone.
  log.clear();
  // Asked for before the frame, yet the object still goes through every phase of it: OnDestroy
  // comes last, after LateUpdate.
  Destroy(o);
  engine.Step();
  EXPECT_EQ(log, (Log{"p.Update", "p.Task", "p.Invoke", "tweens", "p.LateUpdate", "p.OnDestroy"}));
}

TEST(Frame, ComponentMadeDuringUpdateStartsInTheNextFrame) {
  Log log;
  Engine engine;
  auto p = GameObject::Create("o")->AddComponent<Phases>();
  p->log = &log;
  p->spawnInUpdate = true;
  engine.Step();
  EXPECT_EQ(log, (Log{"p.Start", "p.Update", "p.LateUpdate"}));
  log.clear();
  engine.Step();
  // Start runs for all newcomers ahead of any Update, so the spawned part's Start comes even
  // before the older part's Update.
  EXPECT_EQ(log, (Log{"spawned.Start", "p.Update", "spawned.Update", "p.LateUpdate", "spawned.LateUpdate"}));
}

// Parts with no frame work of their own: the per-frame list stops walking a subtree of them.
class Still : public ComponentOf<Still> {};

// Work that arrives under such a subtree still gets its frames, however it arrives.
TEST(Frame, WorkAddedUnderAStillSubtreeGetsItsFrames) {
  // Each entry is a label and a way to bring a logging part under the leaf. The lambdas capture
  // nothing, so they convert to plain function pointers.
  const std::pair<const char*, void (*)(const ObjectRef& leaf, Log& log)> arrivals[] = {
      {"a component on a still object",
       [](const ObjectRef& leaf, Log& log) { leaf->AddComponent<Phases>()->log = &log; }},
      {"a new child",
       [](const ObjectRef& leaf, Log& log) { GameObject::Create("child", leaf)->AddComponent<Phases>()->log = &log; }},
      {"an object moved in",
       [](const ObjectRef& leaf, Log& log) {
         ObjectRef mover = GameObject::Create("mover");
         mover->AddComponent<Phases>()->log = &log;
         // The mover gets a frame outside the subtree first, so it arrives already started; the
         // lines of that frame are then dropped.
         Engine::Current().Step();
         log.clear();
         mover->SetParent(leaf);
       }},
      {"a copy",
       [](const ObjectRef& leaf, Log& log) {
         ObjectRef original = GameObject::Create("original");
         // Inactive before it gets its part, so the original never adds Update lines of its own.
         // The copy is switched on separately and must carry the log pointer with it.
         original->SetActive(false);
         original->AddComponent<Phases>()->log = &log;
         Instantiate(original, leaf)->SetActive(true);
       }},
  };
  for (const auto& [what, arrive] : arrivals) {
    SCOPED_TRACE(what);
    Log log;
    Engine engine;
    ObjectRef root = GameObject::Create("still");
    root->AddComponent<Still>();
    // The middle object has no component at all, so the newcomer has to be noticed through two
    // levels that have nothing to run.
    ObjectRef leaf = GameObject::Create("leaf", GameObject::Create("middle", root));
    leaf->AddComponent<Still>();
    engine.Step();  // the still parts find their hooks empty
    // Another part starting makes the list be rebuilt, now without the still subtree.
    GameObject::Create("busy")->AddComponent<Phases>()->log = &log;
    engine.Step();
    engine.Step();
    log.clear();
    arrive(leaf, log);
    engine.Step();
    engine.Step();
    EXPECT_EQ(std::count(log.begin(), log.end(), "p.Update"), 4);  // the busy part and the newcomer, two frames
  }
}

TEST(Clock, ScaledAndUnscaledTimeAndFrames) {
  Engine engine;
  std::vector<float> hookDts;
  engine.AddTickHook([&](float dt) { hookDts.push_back(dt); });
  engine.Step(0.5f);
  // From here game time runs at half speed: the second step of 0.5 adds 0.25, giving 0.75 in all,
  // while the unscaled delta stays 0.5. Tick hooks are handed the scaled value.
  Time::SetTimeScale(0.5f);
  engine.Step(0.5f);
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.25f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.5f);
  EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.75);
  EXPECT_FLOAT_EQ(Time::time(), 0.75f);
  EXPECT_EQ(hookDts, (std::vector<float>{0.5f, 0.25f}));

  // Each of the four frames adds 0.25 * 0.5 = 0.125, so time goes from 0.75 to 1.25 and the frame
  // count from 2 to 6.
  engine.Advance(1.0f, 0.25f);  // unscaled: four frames
  EXPECT_EQ(Time::frameCount(), 6);
  EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 1.25);
  // A negative scale is stored as zero, so time can stop but not run backwards.
  Time::SetTimeScale(-1);
  EXPECT_EQ(Time::timeScale(), 0.0f);
}

TEST(Clock, EachEngineStartsFreshAndIsCurrentWhileItLives) {
  // Holds only if no earlier test left an engine alive.
  EXPECT_FALSE(Engine::HasCurrent());
  {
    Engine first;
    first.Step();
    EXPECT_EQ(&Engine::Current(), &first);
    {
      // Engines nest: the inner one becomes current with a clock of its own, and its end makes the
      // outer one current again with its frame count still at 1.
      Engine second;
      EXPECT_EQ(&Engine::Current(), &second);
      EXPECT_NE(first.serial(), second.serial());
      EXPECT_EQ(Time::frameCount(), 0);
    }
    EXPECT_EQ(&Engine::Current(), &first);
    EXPECT_EQ(Time::frameCount(), 1);
  }
  EXPECT_FALSE(Engine::HasCurrent());
}

// Gives each test an engine with two registered scenes, each building one logging object named
// after its tag.
class Scenes : public ::testing::Test {
 protected:
  Scenes() {
    engine.RegisterScene("Lobby", [this] { Populate("lobby"); });
    engine.RegisterScene("Game", [this] { Populate("game"); });
  }
  void Populate(const std::string& tag) {
    auto p = GameObject::Create(tag)->AddComponent<Phases>();
    p->log = &log;
    p->tag = tag;
  }
  // Both logs come before the engine because members are destroyed in reverse order: the engine's
  // end still runs unload hooks and OnDestroy, which write to them.
  Log log;
  std::vector<std::string> unloads;
  Engine engine;
};

TEST_F(Scenes, LoadReplacesTheSceneAndEndsItsObjectsAndTasks) {
  // The hook runs while the old scene is still in place, so it reads the name of the scene that is
  // ending: first the empty name of the starting scene, then Lobby.
  engine.AddUnloadHook([&] { unloads.push_back(engine.scene().name()); });
  engine.LoadScene("Lobby");  // outside a frame: at once
  EXPECT_EQ(engine.scene().name(), "Lobby");
  ObjectRef lobby = engine.scene().FindObject("lobby");
  ASSERT_TRUE(lobby);
  auto p = lobby->GetComponent<Phases>();
  TaskHandle task = p->StartTask(p->Forever());
  engine.Step();
  log.clear();

  engine.LoadScene("Game");
  // The references are the ones taken before the load; they read empty once their object has
  // ended.
  EXPECT_FALSE(lobby);
  EXPECT_FALSE(task.Running());
  // The task's locals are destroyed before OnDestroy runs, so a hook can no longer count on a task
  // of its component.
  EXPECT_EQ(log, (Log{"lobby.task.gone", "lobby.OnDestroy"}));
  EXPECT_EQ(engine.scene().name(), "Game");
  EXPECT_TRUE(engine.scene().FindObject("game"));
  EXPECT_FALSE(engine.scene().FindObject("lobby"));
  EXPECT_EQ(unloads, (std::vector<std::string>{"", "Lobby"}));
}

// A component kind the scene holds one of, with its static handle.
class Keeper : public ComponentOf<Keeper> {
 public:
  static Ref<Keeper> Instance;
  // Awake runs within AddComponent: the test below reads the handle right after adding, without a
  // step.
  void Awake() override { BindInstance(Instance); }
};
Ref<Keeper> Keeper::Instance;

TEST_F(Scenes, ABoundInstanceIsClearedWithItsComponentAndNeverReachesTheNextScene) {
  engine.LoadScene("Lobby");
  ObjectRef first = GameObject::Create("first");
  const Ref<Keeper> a = first->AddComponent<Keeper>();
  EXPECT_EQ(Keeper::Instance, a);
  const Ref<Keeper> b = GameObject::Create("second")->AddComponent<Keeper>();
  EXPECT_EQ(Keeper::Instance, b);  // the newest binds it
  // The static handle already points to the second one, so the end of the first must not clear it.
  Destroy(first);
  engine.Step();
  EXPECT_EQ(Keeper::Instance, b) << "another one's end leaves it";

  engine.LoadScene("Game");
  EXPECT_FALSE(Keeper::Instance);
  EXPECT_EQ(Keeper::Instance, Ref<Keeper>()) << "cleared, not only reading empty";
  const Ref<Keeper> c = GameObject::Create("in game")->AddComponent<Keeper>();
  EXPECT_EQ(Keeper::Instance, c);
}

// Loads the scene named in its field when it updates.
class Loader : public ComponentOf<Loader> {
 public:
  std::string next;
  void Update() override {
    // During a frame this only records the request, so the object is still alive when the next
    // line clears the name. Clearing it keeps the load from being asked for again.
    if (!next.empty()) Engine::Current().LoadScene(next);
    next.clear();
  }
};

TEST_F(Scenes, LoadDuringAFrameTakesEffectAtItsEnd) {
  engine.LoadScene("Lobby");
  ObjectRef lobby = engine.scene().FindObject("lobby");
  auto loader = lobby->AddComponent<Loader>();
  // The loader has no name yet; this frame only gets the Start lines out of the way.
  engine.Step();
  log.clear();
  loader->next = "Game";
  engine.Step();
  EXPECT_EQ(log, (Log{"lobby.Update", "lobby.LateUpdate", "lobby.OnDestroy"})) << "the old scene finishes its frame";
  EXPECT_EQ(engine.scene().name(), "Game");
  // The recorded name is emptied once the load has been carried out.
  EXPECT_EQ(engine.pendingScene(), "");
  log.clear();
  // The new scene's objects were built at the end of the last frame, so they start in this one.
  engine.Step();
  EXPECT_EQ(log, (Log{"game.Start", "game.Update", "game.LateUpdate"}));
}

// Replaces the whole scene, itself included, from inside its own Update.
class Rebuilder : public ComponentOf<Rebuilder> {
 public:
  Log* log = nullptr;
  void Update() override {
    // Unlike LoadScene, this takes effect inside the call: the OnDestroy lines of both old objects
    // are logged before the next statement runs.
    Engine::Current().BuildScene("fresh", [] { GameObject::Create("new"); });
    log->push_back(gameObject().name() + " still readable");  // freed only at the frame's end
  }
  void OnDestroy() override { log->push_back("rebuilder.OnDestroy"); }
};

TEST_F(Scenes, ASceneReplacedFromInsideItsOwnUpdateEndsSafely) {
  ObjectRef o = GameObject::Create("old");
  o->AddComponent<Rebuilder>()->log = &log;
  auto p = GameObject::Create("neighbour")->AddComponent<Phases>();
  p->log = &log;
  engine.Step();
  EXPECT_EQ(log, (Log{"p.Start", "rebuilder.OnDestroy", "p.OnDestroy", "old still readable"}))
      << "the neighbour is gone before its Update";
  EXPECT_FALSE(o);
  EXPECT_EQ(engine.scene().name(), "fresh");
  EXPECT_TRUE(engine.scene().FindObject("new"));
  // One more frame, to show that the new scene steps after the old objects have been freed.
  engine.Step();
}

TEST_F(Scenes, UnknownSceneNameIsIgnored) {
  engine.LoadScene("Lobby");
  // The scene already loaded stays as it is when the name is not registered.
  engine.LoadScene("Nowhere");
  EXPECT_EQ(engine.scene().name(), "Lobby");
  EXPECT_TRUE(engine.HasScene("Game"));
  EXPECT_FALSE(engine.HasScene("Nowhere"));
}

TEST_F(Scenes, EngineEndRunsUnloadHooksAndDestroysEverything) {
  int unloads = 0;
  {
    // Current while it lives, so the object below goes into this engine's scene and not the
    // fixture's.
    Engine local;
    local.AddUnloadHook([&] { ++unloads; });
    auto p = GameObject::Create("o")->AddComponent<Phases>();
    p->log = &log;
    p->StartTask(p->Forever());
  }
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(log, (Log{"p.task.gone", "p.OnDestroy"}));
}

// An object marked to survive moves into the next scene whole: its children, its components
// (no hook runs for the move), its waiting tasks and delayed calls; the scene's other objects
// end as usual, and a later load keeps it again.
TEST_F(Scenes, AnObjectMarkedToSurviveKeepsItsComponentsAndTasksAcrossLoads) {
  engine.LoadScene("Lobby");
  ObjectRef kept = GameObject::Create("kept");
  ObjectRef child = GameObject::Create("child", kept);
  auto p = child->AddComponent<Phases>();
  p->log = &log;
  p->tag = "kept";
  // Marked from under a parent that ends with the scene: it becomes a root of its own.
  ObjectRef holder = GameObject::Create("holder");
  ObjectRef nested = GameObject::Create("nested", holder);
  nested->transform().SetLocalPosition({1, 2, 3});
  // With the holder at (10, 0, 0) and the nested object at local (1, 2, 3), its world position is
  // (11, 2, 3), which it must keep when it loses its parent.
  holder->transform().SetLocalPosition({10, 0, 0});
  DontDestroyOnLoad(kept);
  DontDestroyOnLoad(nested);
  engine.Step();
  TaskHandle task = p->StartTask(p->Ticks());
  // No frame runs between this and the load, so the call is still pending when the scene changes.
  p->Invoke("Later", 0.5f);
  log.clear();

  engine.LoadScene("Game");
  EXPECT_EQ(log, (Log{"lobby.OnDestroy"})) << "the survivor gets no hook";
  EXPECT_TRUE(kept);
  EXPECT_TRUE(child);
  EXPECT_TRUE(task.Running());
  EXPECT_FALSE(holder);
  ASSERT_TRUE(nested);
  EXPECT_FALSE(nested->parent());
  EXPECT_EQ(nested->transform().position(), glm::vec3(11, 2, 3));
  // The survivor and its child must point to the new scene, not to the one that has ended.
  EXPECT_EQ(kept->scene(), &engine.scene());
  EXPECT_EQ(child->scene(), &engine.scene());
  EXPECT_EQ(engine.scene().FindObject("kept/child"), child);
  EXPECT_TRUE(engine.scene().FindObject("game"));
  log.clear();

  engine.Advance(0.5f);
  const auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
  // Lower bounds, because the number of frames depends on the default step; the delayed call, by
  // contrast, must come exactly once.
  EXPECT_GE(count("kept.Update"), 29);
  EXPECT_GE(count("kept.Task"), 29);
  EXPECT_EQ(count("kept.Invoke"), 1) << "the delayed call came in the new scene";

  engine.LoadScene("Lobby");
  EXPECT_TRUE(kept);
  EXPECT_TRUE(task.Running());
  Destroy(kept);
  engine.Step();
  EXPECT_FALSE(kept);
  EXPECT_FALSE(task.Running());
  // The logging part sits on the child, so this also shows that destroying the parent ends the
  // child.
  EXPECT_EQ(log.back(), "kept.OnDestroy");
}

// A survivor whose delayed destruction is pending still ends on time in the next scene.
TEST_F(Scenes, ASurvivorsDelayedDestroyStillComes) {
  ObjectRef kept = GameObject::Create("kept");
  DontDestroyOnLoad(kept);
  Destroy(kept, 1.0f);
  engine.LoadScene("Lobby");
  EXPECT_TRUE(kept);
  // The delay was set before the load and is not restarted by it: 1.1 seconds passes the 1.0 asked
  // for.
  engine.Advance(1.1f);
  EXPECT_FALSE(kept);
}

// One owner thread at a time: a worker that takes the engine builds a scene on it (as slots'
// window does), and the thread that takes it back after the join steps that scene.
TEST(Owner, TheEngineMovesBetweenThreadsByTakingIt) {
  Engine engine;
  EXPECT_TRUE(engine.OwnedByThisThread());
  std::thread worker([&engine] {
    engine.TakeOwnership();
    engine.BuildScene("built", [] { GameObject::Create("made on the worker"); });
    engine.Step();
  });
  // The join must come before this thread touches the engine again, since the two would otherwise
  // use it at once. It does not hand ownership back; that takes the call below.
  worker.join();
  EXPECT_FALSE(engine.OwnedByThisThread());
  engine.TakeOwnership();
  engine.Step();
  EXPECT_TRUE(engine.scene().FindObject("made on the worker"));
  // One frame on the worker and one here: the count goes on across the change of owner.
  EXPECT_EQ(Time::frameCount(), 2);
}

#ifndef NDEBUG
TEST(OwnerDeathTest, DebugBuildsStopAUseOffTheOwnerThread) {
  // This style runs the statement in a freshly started process instead of a plain fork, which is
  // unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Engine engine;
        std::thread([] { Time::frameCount(); }).join();
      },
      "owner thread");
}
#endif

TEST(Application, PauseReachesEnabledComponentsOnce) {
  Log log;
  Engine engine;
  auto a = GameObject::Create("a")->AddComponent<Phases>();
  a->log = &log;
  ObjectRef hidden = GameObject::Create("hidden");
  auto b = hidden->AddComponent<Phases>();
  b->log = &log;
  b->tag = "hidden";
  // Inactive before the pause, so its component must log neither Pause nor Resume.
  hidden->SetActive(false);
  engine.SetPaused(true);
  // Setting the same state again sends nothing: the log holds a single Pause.
  engine.SetPaused(true);
  EXPECT_TRUE(engine.paused());
  engine.SetPaused(false);
  EXPECT_EQ(log, (Log{"p.Pause", "p.Resume"}));
}

TEST(Application, QuitFrameRateAndScreen) {
  Engine engine;
  EXPECT_FALSE(Application::quitRequested());
  Application::Quit();
  EXPECT_TRUE(Application::quitRequested());
  // The rate reads -1 on a fresh engine, until one is set.
  EXPECT_EQ(Application::targetFrameRate(), -1);
  Application::SetTargetFrameRate(60);
  Application::SetVSync(false);
  EXPECT_EQ(Application::targetFrameRate(), 60);
  EXPECT_FALSE(Application::vSync());
  EXPECT_EQ(Screen::width(), 800);
  EXPECT_EQ(Screen::height(), 480);
}

TEST(InputTest, KeyDownLastsOneFrameHeldLastsUntilRelease) {
  Engine engine;
  Input::PressKey(Key::Escape);
  EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
  EXPECT_FALSE(Input::GetKeyDown(Key::Space));
  // The end of a frame clears the fresh press but not the held state.
  engine.Step();
  EXPECT_FALSE(Input::GetKeyDown(Key::Escape));
  EXPECT_TRUE(Input::GetKey(Key::Escape));
  Input::PressKey(Key::Escape);  // still held: not a new press
  EXPECT_FALSE(Input::GetKeyDown(Key::Escape));
  Input::ReleaseKey(Key::Escape);
  EXPECT_FALSE(Input::GetKey(Key::Escape));

  Input::SetMouseButton(0, true);
  Input::SetMousePosition({12, 34});
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButton(5));
  // A held mouse button counts as one touch.
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::mousePosition(), glm::vec2(12, 34));
}

}  // namespace
}  // namespace slots
