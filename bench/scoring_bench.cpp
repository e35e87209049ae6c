// Speed of the payline scoring and the window census (rules/scoring.h) on the mix the simulator
// sees: nine windows in ten have no symbol shared by the first two columns and no wild there
// (nothing can pay), the tenth is a free draw. Nine paylines, the shipped machine's table.
//
// The calls go through small non-inlined wrappers so that an instruction profile can be cut
// to exactly one scoring per call: run this program under
//   valgrind --tool=callgrind --branch-sim=yes --toggle-collect='*ScoreOnce*'
// with --benchmark_filter=BM_ScorePaylines/0 --benchmark_min_time=0.01, then Ir / calls and
// (Bcm + Bim) / calls of ScoreOnce are the per-spin figures.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "base/random.h"
#include "rules/machine_data.h"
#include "rules/scoring.h"
#include "sim/simulator.h"

namespace slots {
namespace {

const SymbolTable& Table() {
  static const SymbolTable table = [] {
    const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path() / "assets" / "machines";
    return MakeSimMachine(MachineRulesOf(LoadMachineData(dir / "Game.json")), "Game").table;
  }();
  return table;
}

bool FirstColumnsMeet(const Window& w, int32_t wild) {
  for (int32_t a = 0; a < kRowCount; ++a) {
    if (w[static_cast<size_t>(a)] == wild || w[static_cast<size_t>(WindowCell(1, a))] == wild) return true;
    for (int32_t b = 0; b < kRowCount; ++b) {
      if (w[static_cast<size_t>(a)] == w[static_cast<size_t>(WindowCell(1, b))]) return true;
    }
  }
  return false;
}

// 4096 windows (a power of two, so the loop wraps with a mask), drawn like the simulator's
// roll: the outer columns never show the last symbol.
const std::vector<Window>& Windows() {
  static const std::vector<Window> windows = [] {
    const SymbolTable& table = Table();
    Random random(2024);
    std::vector<Window> out;
    for (int32_t i = 0; i < 4096; ++i) {
      const bool freeDraw = random.Range(0, 10) == 0;
      Window w;
      do {
        for (int32_t c = 0; c < kReelCount; ++c) {
          const int32_t drawn = (c == 0 || c == kReelCount - 1) ? table.totalSymbols - 1 : table.totalSymbols;
          for (int32_t r = 0; r < kRowCount; ++r) w[static_cast<size_t>(WindowCell(c, r))] = random.Range(0, drawn);
        }
      } while (!freeDraw && FirstColumnsMeet(w, table.wildIndex));
      out.push_back(w);
    }
    return out;
  }();
  return windows;
}

[[gnu::noinline]] LineScore ScoreOnce(const Window& w, bool keepCheck, int32_t indexRandom, const SymbolTable& t) {
  return ScorePaylines(w, kPaylineCount, keepCheck, indexRandom, t);
}

[[gnu::noinline]] WindowCensus CountOnce(const Window& w, const SymbolTable& t) { return CountWindow(w, t); }

void BM_ScorePaylines(benchmark::State& state) {
  const std::vector<Window>& windows = Windows();
  const SymbolTable& table = Table();
  const bool keepCheck = state.range(0) != 0;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScoreOnce(windows[i], keepCheck, 2, table));
    i = (i + 1) & (windows.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(keepCheck ? "expanding symbol" : "normal");
}
BENCHMARK(BM_ScorePaylines)->Arg(0)->Arg(1);

void BM_CountWindow(benchmark::State& state) {
  const std::vector<Window>& windows = Windows();
  const SymbolTable& table = Table();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CountOnce(windows[i], table));
    i = (i + 1) & (windows.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountWindow);

}  // namespace
}  // namespace slots

BENCHMARK_MAIN();
