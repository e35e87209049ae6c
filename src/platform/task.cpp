// Timed tasks: starting, resuming, stopping, sub-task chains.
//
// A started task is a TaskState holding a stack of coroutine frames: the task itself and
// each sub-task it awaits (innermost last). Resuming runs the innermost frame; when it
// finishes its caller continues in the same resumption, when it awaits a sub-task the
// sub-task starts at once. Frames are destroyed innermost first, so a sub-task's locals
// end before its caller's.
#include "platform/task.h"

#include <algorithm>
#include <cassert>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/engine_local.h"

namespace slots {

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

void Task::await_suspend(std::coroutine_handle<promise_type> caller) {
  detail::TaskState* s = caller.promise().state;
  assert(s && "co_await of a Task inside a coroutine that was not started with StartTask");
  auto child = Release();
  child.promise().state = s;
  s->stack.push_back(child);  // the resume loop runs it before returning to the frame
}

void WaitSeconds::await_suspend(std::coroutine_handle<Task::promise_type> h) {
  detail::TaskState* s = h.promise().state;
  assert(s && "WaitSeconds inside a coroutine that was not started with StartTask");
  Engine::Impl& e = detail::CurrentImpl();
  s->wakeTime = e.time + static_cast<double>(seconds);
  s->wakeFrame = e.frame + 1;
}

void NextFrame::await_suspend(std::coroutine_handle<Task::promise_type> h) {
  detail::TaskState* s = h.promise().state;
  assert(s && "NextFrame inside a coroutine that was not started with StartTask");
  Engine::Impl& e = detail::CurrentImpl();
  s->wakeTime = e.time;
  s->wakeFrame = e.frame + 1;
}

Task After(float seconds, std::function<void()> fn) {
  co_await WaitSeconds(seconds);
  fn();
}

bool TaskHandle::Running() const {
  auto s = state_.lock();
  return s && !s->ended();
}

namespace detail {

void DestroyTaskFrames(TaskState& s) {
  while (!s.stack.empty()) {
    auto h = s.stack.back();
    s.stack.pop_back();
    h.destroy();
  }
}

void StopTaskState(TaskState& s) {
  if (s.ended()) return;
  s.stopped = true;
  if (Engine::HasCurrent()) CurrentImpl().tasksEnded = true;
  if (s.running) return;  // it is on the call stack: its resume loop ends it when it suspends
  DestroyTaskFrames(s);
  Access::DetachTask(s);
}

void ResumeTask(TaskState& s) {
  Engine::Impl& e = CurrentImpl();
  s.running = true;
  ++e.runningTasks;
  while (!s.stopped && !s.stack.empty()) {
    auto h = s.stack.back();
    h.resume();
    if (s.stopped) break;
    if (s.stack.back() != h) continue;  // it awaited a sub-task: start that now
    if (!h.done()) break;               // waiting for time or the next frame
    s.stack.pop_back();
    h.destroy();
    if (s.stack.empty()) s.finished = true;  // else its caller continues at once
  }
  s.running = false;
  --e.runningTasks;
  if (s.stopped) DestroyTaskFrames(s);
  if (s.ended()) {
    e.tasksEnded = true;
    Access::DetachTask(s);
  }
}

void RunTaskPass() {
  Engine::Impl& e = CurrentImpl();
  const size_t n = e.tasks.size();  // tasks started during the pass wait for a later one
  for (size_t i = 0; i < n; ++i) {
    TaskState* s = e.tasks[i].get();
    if (s->ended() || s->running) continue;
    if (e.frame < s->wakeFrame || e.time < s->wakeTime - kTimeTolerance) continue;
    ResumeTask(*s);
  }
  if (e.tasksEnded) {
    std::erase_if(e.tasks, [](auto& s) { return s->ended(); });
    e.tasksEnded = false;
  }
}

}  // namespace detail

TaskHandle Component::StartTask(Task task) {
  if (!IsAlive() || !isActiveAndEnabled()) return {};  // `task` takes its frame with it
  auto h = task.Release();
  if (!h) return {};
  Engine::Impl& e = detail::CurrentImpl();
  auto s = std::make_shared<detail::TaskState>();
  s->owner = this;
  s->stack.push_back(h);
  h.promise().state = s.get();
  tasks_.push_back(s);
  e.tasks.push_back(s);
  detail::ResumeTask(*s);
  return s->ended() ? TaskHandle() : TaskHandle(s);
}

void Component::StopTask(TaskHandle& handle) {
  auto s = handle.state().lock();
  if (s && s->owner == this) detail::StopTaskState(*s);
  handle.reset();
}

void Component::StopAllTasks() {
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& s : tasks) {
    s->owner = nullptr;  // already out of our list
    detail::StopTaskState(*s);
  }
}

}  // namespace slots
