// Timed tasks: C++20 coroutines that wait on game time, owned by a component.
//
//   Task Blink(float t) {            // a member coroutine of some component
//     marker->SetActive(true);
//     co_await WaitSeconds(t);       // resumes on the first frame at or past now + t
//     marker->SetActive(false);
//   }
//   TaskHandle h = StartTask(Blink(5));   // runs at once up to its first wait
//
// A task belongs to the component that started it and ends with it: when the component
// is destroyed or disabled, or its object is deactivated, its tasks are stopped and
// their coroutine frames destroyed. Waits count scaled game time, so with a time scale
// of 0 a wait never ends. Tasks resume once per frame, after every Update and before
// every LateUpdate, in the order they were started.
//
// TaskHandle does not own the task; it reads as empty once the task has ended or was
// stopped. Stopping a task from inside itself is allowed: it ends at its next suspension.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include "platform/coroutine.h"

namespace slots {

namespace detail {
struct TaskState;
}

class Task {
 public:
  struct promise_type {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() { std::terminate(); }
    detail::TaskState* state = nullptr;  // set by the scheduler when the task starts
  };

  Task(Task&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  // Hands the coroutine frame over to the scheduler.
  std::coroutine_handle<promise_type> Release() {
    auto h = handle_;
    handle_ = {};
    return h;
  }

  // co_await on a Task runs it as a sub-step of the awaiting task: the caller resumes
  // when the sub-task finishes. The sub-task shares the caller's owner and lifetime.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  void await_suspend(std::coroutine_handle<promise_type> caller);
  void await_resume() const noexcept {}

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

// co_await WaitSeconds(t): resume on the first frame whose game time is at or past the
// time of the call plus t seconds (never in the same frame; t <= 0 waits one frame).
struct WaitSeconds {
  explicit WaitSeconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h);
  void await_resume() const noexcept {}
};

// co_await NextFrame(): resume in the next frame's task pass.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h);
  void await_resume() const noexcept {}
};

// After(seconds, fn): a task that waits `seconds` of game time (as WaitSeconds does) and then
// calls fn once. Start it like any other task; fn is kept in the task's frame until then, and
// is never called when the task is stopped first (its owner destroyed or disabled).
Task After(float seconds, std::function<void()> fn);

class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::weak_ptr<detail::TaskState> s) : state_(std::move(s)) {}
  bool Running() const;
  explicit operator bool() const { return Running(); }
  void reset() { state_.reset(); }
  const std::weak_ptr<detail::TaskState>& state() const { return state_; }

 private:
  std::weak_ptr<detail::TaskState> state_;
};

}  // namespace slots
