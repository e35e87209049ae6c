// Speed of the math simulator (sim/simulator.h), in spins per second (paid and free). Goals:
// at least 10 million spins per second on one core, and at least 0.8 x cores x that with
// every core. Profile C (the lifetime count above 100) is what the game plays almost always.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "rules/machine_data.h"
#include "sim/simulator.h"

namespace slots {
namespace {

const SimMachine& Machine(int index) {
  static const SimMachine machines[] = {
      [] {
        const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "machines";
        return MakeSimMachine(MachineRulesOf(LoadMachineData(dir / "Game.json")), "Game");
      }(),
      [] {
        const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "machines";
        return MakeSimMachine(MachineRulesOf(LoadMachineData(dir / "Game2.json")), "Game2");
      }(),
      [] {
        const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "machines";
        return MakeSimMachine(MachineRulesOf(LoadMachineData(dir / "Game3.json")), "Game3");
      }(),
  };
  return machines[index];
}

// One session on the benchmark's thread: the inner loop alone.
void BM_SimOneThread(benchmark::State& state) {
  const SimMachine& machine = Machine(static_cast<int>(state.range(0)));
  const int32_t totalSpin = static_cast<int32_t>(state.range(1));
  SimSession session(machine, 0, 9, totalSpin, true, ChunkRandom(1, 0));
  SimStats stats;
  for (auto _ : state) {
    session.PlayRounds(stats, 1024);
    benchmark::DoNotOptimize(stats);
  }
  state.SetItemsProcessed(stats.spins);
  state.SetLabel(machine.name + " total spin " + std::to_string(totalSpin));
}
BENCHMARK(BM_SimOneThread)->Args({0, 1000})->Args({1, 1000})->Args({2, 1000})->Args({0, -1})->Args({0, 50});

// A whole run on every core, chunks and merge included.
void BM_SimAllCores(benchmark::State& state) {
  const SimMachine& machine = Machine(0);
  const int32_t threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  SimOptions options;
  options.rounds = kSimChunkRounds * threads * 48;  // long enough that the last chunks finishing unevenly hardly count
  options.threads = threads;
  options.totalSpin = 1000;
  int64_t spins = 0;
  for (auto _ : state) {
    const SimReport report = RunSimulation(machine, options);
    spins += report.stats.spins;
    ++options.seed;
  }
  state.SetItemsProcessed(spins);
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_SimAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace slots

BENCHMARK_MAIN();
