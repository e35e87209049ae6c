// A stand-in for the settings store's durable write (Settings::SetFileWriter): a test can hold
// writes at the door, make them fail or slow, and read back the "n" of every state that
// reached the file. Shared, since the store's writer thread may outlive the test's own scope.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_dir.h"
#include "platform/settings.h"

namespace slots::test {

class FileDoor {
 public:
  static Settings::FileWriter Writer(std::shared_ptr<FileDoor> door) {
    return [door](const std::filesystem::path& file, std::string_view bytes, std::string* error) {
      return door->Write(file, bytes, error);
    };
  }
  void Hold() {
    Set([&] { held_ = true; });
  }
  void Open() {
    Set([&] { held_ = false; });
  }
  void Fail(bool fail) {
    Set([&] { fail_ = fail; });
  }
  void Slow(int microseconds) {
    Set([&] { delayMicroseconds_ = microseconds; });
  }
  // Waits until `n` writes in all have come to the door.
  void WaitArrived(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= n; });
  }
  int arrived() {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrived_;
  }
  std::vector<int> written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }
  int attempts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
  }

 private:
  bool Write(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    ++attempts_;
    if (fail_) {
      *error = "the disk is full";
      return false;
    }
    const int delay = delayMicroseconds_;
    lock.unlock();
    if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));
    if (!WriteFileDurably(file, bytes, error)) return false;
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    lock.lock();
    written_.push_back(doc.is_object() ? doc.value("n", -1) : -1);
    return true;
  }
  template <typename F>
  void Set(F change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool fail_ = false;
  int delayMicroseconds_ = 0;
  int arrived_ = 0;
  int attempts_ = 0;
  std::vector<int> written_;
};

}  // namespace slots::test
