/*
 * Timing marks for stderr, written by one function whose switch and time origin are local statics,
 * set by the first call to reach them.
 */
#include "platform/launch_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace slots {

void LaunchMark(const char* what) {
  // Read once, so later changes to the environment have no effect.
  static const bool on = [] {
    const char* v = std::getenv("SLOTS_LAUNCH_TRACE");
    return v && std::strcmp(v, "1") == 0;
  }();
  if (!on) return;
  using namespace std::chrono;
  static std::mutex m;
  // Held from reading the clock through printing, so marks from several threads come out in time
  // order.
  std::lock_guard lock(m);
  static const steady_clock::time_point first = steady_clock::now();
  const double ms = duration<double, std::milli>(steady_clock::now() - first).count();
  const long long wall = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "launch %8.2f ms %lld %s\n", ms, wall, what);
}

}  // namespace slots
