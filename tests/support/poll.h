// Waiting in tests for something that happens on another thread (a transfer, a server).
// The wait is a bounded loop of short pauses: it only decides how long a broken test hangs
// before it fails, never what a passing test sees.
#pragma once

#include <chrono>
#include <thread>

namespace slots::test {

// Calls done() until it returns true; false if it still has not after about a minute.
template <class Done>
bool PollUntil(Done&& done) {
  for (int i = 0; i < 60000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace slots::test
