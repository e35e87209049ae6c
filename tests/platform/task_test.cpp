// Timed tasks and delayed named calls: wait timing, every way a task ends (and that its
// coroutine frame really goes), self-stops, sub-tasks, resumption order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/task.h"

namespace slots {
namespace {

using Log = std::vector<std::string>;

// Lives in a coroutine frame; its destructor proves the frame was destroyed.
struct Guard {
  // Borrowed pointer: the log must outlive the coroutine frame, which may only go when its engine
  // is torn down.
  Log* log;
  std::string name;
  // Runs on a normal end as well as on a stop, so a log with ".gone" but no ".done" shows a task
  // that was cut short. A copied Guard would log once more, so the tests keep one per frame or
  // share it through a pointer.
  ~Guard() { log->push_back(name + ".gone"); }
};

class Worker : public ComponentOf<Worker> {
 public:
  Log* log = nullptr;
  TaskHandle handle;

  // The name is taken by value because a coroutine keeps its parameters in its frame. A reference
  // could dangle once the task has suspended.
  Task Wait(float seconds, std::string name) {
    Guard g{log, name};
    co_await WaitSeconds(seconds);
    log->push_back(name + ".done@" + std::to_string(Time::frameCount()));
  }

  // Logs before each wait, so a count of 3 started on frame 0 logs on frames 0, 1 and 2 and the
  // task itself ends on frame 3.
  Task Frames(std::string name, int count) {
    Guard g{log, name};
    for (int i = 0; i < count; ++i) {
      log->push_back(name + "." + std::to_string(i) + "@" + std::to_string(Time::frameCount()));
      co_await NextFrame();
    }
  }

  // Stops itself from a nested call, then keeps running to its next suspension.
  Task StopsItself() {
    Guard g{log, "self"};
    co_await NextFrame();  // so that `handle` holds this task
    log->push_back("self.before");
    // The body is still on the call stack here, so its frame cannot go yet. The stop takes hold at
    // the next co_await, and "self.after-stop" is still logged.
    StopThroughAChain();
    log->push_back("self.after-stop");
    co_await NextFrame();
    log->push_back("self.never");
  }
  void StopThroughAChain() { StopTask(handle); }

  // Deactivates its own object, which ends all its tasks, itself included.
  Task HidesItsObject() {
    Guard g{log, "hide"};
    gameObject().SetActive(false);
    log->push_back("hide.after");
    co_await WaitSeconds(1);
    log->push_back("hide.never");
  }

  Task Inner() {
    Guard g{log, "inner"};
    log->push_back("inner.start");
    co_await WaitSeconds(0.5f);
    log->push_back("inner.end");
  }
  Task Outer() {
    Guard g{log, "outer"};
    log->push_back("outer.start");
    // The sub-task runs at once, inside this task, up to its own first wait. This task goes on
    // only after the sub-task's frame has gone.
    co_await Inner();
    log->push_back("outer.resumed@" + std::to_string(Time::frameCount()));
    co_await Inner();
    log->push_back("outer.end");
  }
  // The co_return makes this a coroutine although it has nothing to wait for.
  Task Immediate() {
    log->push_back("immediate.body");
    co_return;
  }
  Task AwaitsImmediate() {
    co_await Immediate();
    log->push_back("awaits.after");
    co_await NextFrame();
  }

  // Started during the task pass: a wait of 0 still goes to the next frame.
  Task Spawner() {
    co_await NextFrame();
    log->push_back("spawner@" + std::to_string(Time::frameCount()));
    // The new task runs to its first suspension inside this call, so "spawned.0" is logged on the
    // spawner's own frame.
    StartTask(Frames("spawned", 2));
  }

  // Delayed calls arrive here by operation name. An unknown name returns false and leaves no trace
  // in the log.
  bool Call(std::string_view operation, const Arg&) override {
    if (operation == "Tick") {
      log->push_back("Tick@" + std::to_string(Time::frameCount()));
      return true;
    }
    if (operation == "StopTicking") {
      CancelInvoke("Tick");
      return true;
    }
    return false;
  }
};

// An engine with one worker component on one object.
struct Rig {
  // The members are built before this body runs, so the engine already exists when the object is
  // created.
  Rig() {
    object = GameObject::Create("worker");
    worker = object->AddComponent<Worker>();
    worker->log = &log;
  }
  bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

  Log log;  // outlives the engine: teardown hooks still write to it
  Engine engine;
  ObjectRef object;
  Ref<Worker> worker;
};

class Tasks : public ::testing::Test, public Rig {};

TEST_F(Tasks, TwoSecondWaitEndsOnTheFirstFrameAtOrPastTwoSeconds) {
  struct Case {
    float dt;
    long frame;
  };
  // The frame is the wait divided by the step, rounded up: 2 / 0.3 is 6.67, so the wait ends on
  // frame 7, at 2.1 s.
  for (Case c : {Case{1.0f / 60, 120}, Case{0.1f, 20}, Case{0.3f, 7}, Case{1.0f / 30, 60}}) {
    Log out;
    // Each case gets its own engine so that its clock and frame count start from zero. The log is
    // declared first and therefore outlives it.
    Engine fresh;
    ObjectRef o = GameObject::Create("o");
    auto w = o->AddComponent<Worker>();
    w->log = &out;
    TaskHandle h = w->StartTask(w->Wait(2.0f, "w"));
    EXPECT_TRUE(h.Running());
    while (h.Running() && Time::frameCount() < 1000) fresh.Step(c.dt);
    EXPECT_EQ(Time::frameCount(), c.frame) << "dt " << c.dt;
    // The first entry is checked, not the last, because the guard adds "w.gone" when the frame
    // ends.
    EXPECT_EQ(out.front(), "w.done@" + std::to_string(c.frame));
    EXPECT_GE(Time::timeAsDouble() + 1e-9, 2.0);
  }
}

TEST_F(Tasks, WaitsNeverEndWithATimeScaleOfZero) {
  TaskHandle h = worker->StartTask(worker->Wait(0.1f, "w"));
  Time::SetTimeScale(0);
  // Frames go by but the scaled clock stays at 0, and waits are measured on that clock.
  engine.Advance(10);
  EXPECT_TRUE(h.Running());
  EXPECT_EQ(Time::time(), 0.0f);
  Time::SetTimeScale(1);
  engine.Advance(0.1f);
  EXPECT_FALSE(h.Running());
}

TEST_F(Tasks, EveryWayOfStoppingEndsTheTaskAndDestroysItsFrame) {
  struct Case {
    const char* name;
    void (*stop)(Rig&, TaskHandle&);
  };
  const Case cases[] = {
      {"StopTask", [](Rig& t, TaskHandle& h) { t.worker->StopTask(h); }},
      {"StopAllTasks", [](Rig& t, TaskHandle&) { t.worker->StopAllTasks(); }},
      {"Destroy owner",
       [](Rig& t, TaskHandle&) {
         Destroy(t.object);
         t.engine.Step();
       }},
      {"Destroy parent",
       [](Rig& t, TaskHandle&) {
         ObjectRef parent = GameObject::Create("parent");
         t.object->SetParent(parent);
         Destroy(parent);
         t.engine.Step();
       }},
      {"Deactivate owner", [](Rig& t, TaskHandle&) { t.object->SetActive(false); }},
      {"Disable component", [](Rig& t, TaskHandle&) { t.worker->SetEnabled(false); }},
      {"Load scene", [](Rig& t, TaskHandle&) { t.engine.BuildScene("next", [] {}); }},
  };
  for (const Case& c : cases) {
    Rig t;
    TaskHandle h = t.worker->StartTask(t.worker->Wait(5, "w"));
    // A second handle to the same task shows that the end is seen through every copy, not just the
    // one passed to StopTask.
    TaskHandle copy = h;
    t.engine.Step();
    ASSERT_TRUE(h.Running()) << c.name;
    c.stop(t, h);
    EXPECT_FALSE(copy.Running()) << c.name;
    EXPECT_EQ(t.log, (Log{"w.gone"})) << c.name;
    // Runs past the 5 s the wait asked for, so a task still queued would show up as "w.done".
    t.engine.Advance(6);
    EXPECT_EQ(t.log, (Log{"w.gone"})) << c.name << ": it never resumes";
  }
}

TEST_F(Tasks, ReenablingDoesNotRestartStoppedTasks) {
  // Starting runs the first pass at once, which is why "f.0@0" is in the log before the object is
  // deactivated.
  TaskHandle h = worker->StartTask(worker->Frames("f", 100));
  object->SetActive(false);
  object->SetActive(true);
  engine.Step();
  EXPECT_FALSE(h.Running());
  EXPECT_EQ(log, (Log{"f.0@0", "f.gone"}));
}

TEST_F(Tasks, StartingOnAnInactiveComponentIsRefused) {
  worker->SetEnabled(false);
  // Calling Frames only creates the coroutine; its body waits for StartTask to run it. The refused
  // task never builds its guard, so not even "f.gone" is logged.
  TaskHandle h = worker->StartTask(worker->Frames("f", 1));
  EXPECT_FALSE(h.Running());
  worker->SetEnabled(true);
  engine.Advance(1);
  EXPECT_TRUE(log.empty()) << "the refused task never runs (the leak checker sees its frame go)";
}

TEST_F(Tasks, ATaskThatStopsItselfRunsToItsNextSuspensionThenEnds) {
  worker->handle = worker->StartTask(worker->StopsItself());
  engine.Step();
  EXPECT_EQ(log, (Log{"self.before", "self.after-stop", "self.gone"}));
  EXPECT_FALSE(worker->handle.Running());
  engine.Advance(1);
  EXPECT_FALSE(Has("self.never"));
}

TEST_F(Tasks, ATaskThatDeactivatesItsObjectEndsToo) {
  // The whole life of this task passes inside StartTask: it hides its object, logs, and is ended
  // at its first wait. No engine step is needed.
  TaskHandle h = worker->StartTask(worker->HidesItsObject());
  EXPECT_EQ(log, (Log{"hide.after", "hide.gone"}));
  EXPECT_FALSE(h.Running());
}

TEST_F(Tasks, SubTaskRunsInlineAndTheCallerResumesWhenItFinishes) {
  TaskHandle h = worker->StartTask(worker->Outer());
  EXPECT_EQ(log, (Log{"outer.start", "inner.start"}));
  engine.Advance(0.5f);  // 30 frames: the inner wait ends on frame 30
  // Frame 30 does it all in one pass: the inner task ends, its frame goes, the outer one resumes
  // and starts the second inner task.
  EXPECT_EQ(log, (Log{"outer.start", "inner.start", "inner.end", "inner.gone", "outer.resumed@30", "inner.start"}));
  EXPECT_TRUE(h.Running());
  engine.Advance(0.5f);
  EXPECT_EQ(log.back(), "outer.gone");
  EXPECT_FALSE(h.Running());

  log.clear();
  worker->StartTask(worker->AwaitsImmediate());
  // A sub-task that ends without suspending costs no frame: both entries are there before any
  // step.
  EXPECT_EQ(log, (Log{"immediate.body", "awaits.after"}));
}

TEST_F(Tasks, StoppingTheCallerStopsItsSubTaskInnermostFirst) {
  TaskHandle h = worker->StartTask(worker->Outer());
  engine.Step();
  worker->StopTask(h);
  EXPECT_EQ(log, (Log{"outer.start", "inner.start", "inner.gone", "outer.gone"}));
  EXPECT_FALSE(h);
}

TEST_F(Tasks, ResumeInStartOrderAndATaskStartedInThePassWaitsForTheNextFrame) {
  worker->StartTask(worker->Frames("a", 3));
  worker->StartTask(worker->Spawner());
  worker->StartTask(worker->Frames("b", 3));
  engine.Step();
  engine.Step();
  // The spawned task logs "spawned.0" inside the spawner's turn but is not resumed again in that
  // pass. On frame 2 it comes after "b" because it was started later.
  EXPECT_EQ(log,
            (Log{"a.0@0", "b.0@0", "a.1@1", "spawner@1", "spawned.0@1", "b.1@1", "a.2@2", "b.2@2", "spawned.1@2"}));
}

// After is the body of every component's DelayAction: one call when the wait ends, none
// once the task was stopped, and the function (with what it holds) goes with the frame.
TEST_F(Tasks, AfterCallsItsFunctionOnceWhenTheWaitEndsAndNeverOnceStopped) {
  worker->StartTask(After(0.5f, [this] { log.push_back("after@" + std::to_string(Time::frameCount())); }));
  engine.Advance(2);
  EXPECT_EQ(log, (Log{"after@30"}));

  log.clear();
  // Held through a shared pointer so that copying the function does not copy the guard, whose
  // every destruction is logged.
  std::shared_ptr<Guard> held(new Guard{&log, "held"});
  TaskHandle h = worker->StartTask(After(0.5f, [this, held] { log.push_back(held->name + ".called"); }));
  // Leaves the function as the only holder, so "held.gone" marks the moment the stopped task lets
  // go of it.
  held.reset();
  engine.Advance(0.25f);
  worker->StopTask(h);
  EXPECT_EQ(log, (Log{"held.gone"}));
  engine.Advance(1);
  EXPECT_EQ(log, (Log{"held.gone"}));
}

TEST_F(Tasks, InvokeRunsOnceAfterItsDelay) {
  worker->Invoke("Tick", 0.5f);
  EXPECT_TRUE(worker->IsInvoking("Tick"));
  engine.Advance(1);
  EXPECT_EQ(log, (Log{"Tick@30"}));
  EXPECT_FALSE(worker->IsInvoking("Tick"));

  log.clear();
  worker->Invoke("Tick", 0);  // never in the frame that asked for it
  worker->Invoke("NotAnOperation", 0);
  engine.Step();
  // The first part ran 60 frames, so the next one is 61. The unknown operation adds nothing.
  EXPECT_EQ(log, (Log{"Tick@61"}));
}

TEST_F(Tasks, InvokeRepeatingKeepsItsPeriodUntilCancelled) {
  worker->InvokeRepeating("Tick", 0.25f, 0.5f);
  engine.Advance(1.3f, 0.05f);  // 26 frames: calls at 0.25, 0.75, 1.25 s
  EXPECT_EQ(log, (Log{"Tick@5", "Tick@15", "Tick@25"}));
  worker->CancelInvoke("Tick");
  EXPECT_FALSE(worker->IsInvoking("Tick"));
  // Two more calls, at 1.75 and 2.25 s, would have come due in this second.
  engine.Advance(1, 0.05f);
  EXPECT_EQ(log.size(), 3u);

  // A long frame spanning several periods makes up the calls.
  log.clear();
  worker->InvokeRepeating("Tick", 0, 0.125f);
  engine.Step(0.0625f);
  engine.Step(0.4375f);
  // Counted from the request, the first step makes the call due at 0. The second reaches 0.5 s and
  // makes those due at 0.125, 0.25, 0.375 and 0.5.
  EXPECT_EQ(log.size(), 1u + 4u);
  worker->CancelInvoke();
  EXPECT_FALSE(worker->IsInvoking("Tick"));
}

TEST_F(Tasks, ACallCanCancelItsOwnRepetition) {
  worker->InvokeRepeating("Tick", 0.1f, 0.1f);
  worker->Invoke("StopTicking", 0.25f);
  engine.Advance(1, 0.05f);
  // The cancel comes at 0.25 s, on frame 5, just before the third call would be due on frame 6.
  EXPECT_EQ(log, (Log{"Tick@2", "Tick@4"}));
}

TEST_F(Tasks, DelayedCallsEndWithTheComponent) {
  worker->InvokeRepeating("Tick", 0.1f, 0.1f);
  worker->Invoke("Tick", 0.2f);
  // Disabling drops the repeating and the single call alike, and enabling again does not bring
  // them back.
  worker->SetEnabled(false);
  EXPECT_FALSE(worker->IsInvoking("Tick"));
  worker->SetEnabled(true);
  engine.Advance(1);
  EXPECT_TRUE(log.empty());
  worker->SetEnabled(false);
  worker->Invoke("Tick", 0.1f);  // refused while disabled
  EXPECT_FALSE(worker->IsInvoking("Tick"));
}

}  // namespace
}  // namespace slots
