// A few threads that run jobs from a queue of bounded length: slow work (decoding uploaded
// pictures) never runs on the threads that serve connections, and a crowd of it waits in a
// queue of known size, or is refused, instead of piling up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace slots {

class WorkerPool {
 public:
  // `queue`: jobs that may wait for a thread, besides the ones running.
  WorkerPool(size_t threads, size_t queue);
  ~WorkerPool();  // stops
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job; false (and the job dropped) when the queue is full or the pool stopped.
  bool Submit(std::function<void()> job);
  // Runs every queued job, then joins the threads. Safe to call twice.
  void Stop();

 private:
  void Run();

  const size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace slots
