/*
 * Submit appends jobs to a deque under one mutex and wakes a thread; each thread loops in Run,
 * taking from the front, until Stop has let them empty the queue.
 */
#include "server/worker_pool.h"

#include <algorithm>

namespace slots {

WorkerPool::WorkerPool(size_t threads, size_t queue) : queueLimit_(queue) {
  for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::Submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= queueLimit_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  // A second Stop, such as the destructor's, then finds no thread to join.
  threads_.clear();
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and every job run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked while the job runs, so other threads can take jobs and Submit need not wait.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace slots
