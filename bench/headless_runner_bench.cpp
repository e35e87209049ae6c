// Speed of the headless runner: seeded spins of each machine per second of wall time, the
// whole game running (scene, reels, shaping, evaluation, features, jackpot exchange against a
// refusing loopback port). Counter "spins/s" is the figure; arg 0 is the frame length in ms.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scenes/headless_runner.h"

namespace {

// A loopback port that refuses connections (bound, not listening) for the life of the object.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

void BM_HeadlessSpins(benchmark::State& state, const char* scene) {
  RefusingPort refusing;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("slots-bench-" + std::to_string(getpid()));
  constexpr int64_t kSpins = 1000;
  int64_t played = 0;
  uint64_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    slots::HeadlessOptions o;
    o.scene = scene;
    o.spins = kSpins;
    o.seed = seed++;
    o.dataDir = dir;
    o.balance = 1e15;
    o.server = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    o.frameSeconds = static_cast<float>(state.range(0)) / 1000.0f;
    state.ResumeTiming();
    slots::HeadlessResult r = slots::RunHeadless(o);
    if (!r.ok || r.report["spins"] != kSpins) state.SkipWithError("the run did not play every spin");
    played += kSpins;
  }
  std::filesystem::remove_all(dir);
  state.counters["spins/s"] = benchmark::Counter(static_cast<double>(played), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_HeadlessSpins, Game, "Game")->Arg(16)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessSpins, Game2, "Game2")->Arg(16)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessSpins, Game3, "Game3")->Arg(16)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
