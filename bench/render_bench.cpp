// One drawn frame of a machine scene mid-spin (all of it), 800 × 480, SDL's software renderer into a
// memory surface (what a machine without a graphics card does). Goal: under 2 ms of CPU per
// frame. The counter rss_MB is the process's resident memory after the scene and its pictures
// are loaded, and after a round of every scene (goal: under 150 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/random.h"
#include "core/slot_machine.h"
#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/sdl/front_end.h"
#include "platform/sdl/scripted_play.h"
#include "platform/settings.h"
#include "scenes/lobby_scene.h"
#include "scenes/machine_scene.h"
#include "scenes/play_hooks.h"

namespace {

// A machine scene loaded on an off-screen front end, its idle frame drawn once (which loads
// every picture it shows), with a data folder of its own removed afterwards; `body` measures.
template <typename Body>
void OnMachine(benchmark::State& state, const char* scene, const char* folder, Body body) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::filesystem::path data = std::filesystem::temp_directory_path() / folder;
  std::filesystem::remove_all(data);
  slots::SetDataDir(data);
  slots::Settings::ResetStore();
  slots::Random::Game().Seed(99);
  {
    slots::Engine engine;
    slots::RegisterMachineScenes(engine);
    slots::FrontEndOptions o;
    o.offscreen = true;
    o.audio = false;
    auto front = slots::SdlFrontEnd::Create(o);
    if (!front) {
      state.SkipWithError("no front end");
      return;
    }
    engine.LoadScene(scene);
    engine.Advance(1.0f);
    front->Draw();
    body(engine, *front);
  }
  slots::Settings::ResetStore();
  std::filesystem::remove_all(data);
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_DrawMachineMidSpin(benchmark::State& state, const char* scene) {
  OnMachine(state, scene, "slots-render-bench", [&](slots::Engine& engine, slots::SdlFrontEnd& front) {
    slots::ClickObject(front, engine, slots::SpinButtonObject());
    engine.Advance(0.4f);  // every column rolling
    if (slots::MachineIdle()) {
      state.SkipWithError("the spin did not start");
      return;
    }
    front.Draw();
    for (auto _ : state) front.Draw();
    state.counters["rss_MB"] = ResidentMegabytes();
  });
}

// The frames of spins as the window's loop makes them: one step of the game (not timed), then
// the frame drawn only where it changed (the spinning reels, the counters), fingerprint and
// walk included. A spin is started again whenever the machine stands.
void BM_SpinningFrames(benchmark::State& state, const char* scene) {
  OnMachine(state, scene, "slots-render-bench-spins", [&](slots::Engine& engine, slots::SdlFrontEnd& front) {
    long drawn = 0;
    for (auto _ : state) {
      state.PauseTiming();
      if (slots::MachineIdle()) slots::ClickObject(front, engine, slots::SpinButtonObject());
      engine.Step();
      state.ResumeTiming();
      drawn += front.DrawIfChanged();
    }
    state.counters["drawn"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
  });
}

// What a frame that shows nothing new costs mid-spin (the loop pays it for every still frame,
// an idle machine ten times a second): the walk over the scene and its fingerprint.
void BM_StillFrameMidSpin(benchmark::State& state, const char* scene) {
  OnMachine(state, scene, "slots-render-bench-still", [&](slots::Engine& engine, slots::SdlFrontEnd& front) {
    slots::ClickObject(front, engine, slots::SpinButtonObject());
    engine.Advance(0.4f);
    front.DrawIfChanged();
    for (auto _ : state)
      if (front.DrawIfChanged()) state.SkipWithError("a still frame was drawn");
  });
}

// Resident memory after a player's round: the lobby, then two spins on each machine with
// every frame drawn (each machine's pictures, frame sequences and effects loaded), back to
// the lobby. The time is that of the whole round.
void BM_RoundOfAllScenes(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::filesystem::path data = std::filesystem::temp_directory_path() / "slots-render-bench-round";
  for (auto _ : state) {
    std::filesystem::remove_all(data);
    slots::SetDataDir(data);
    slots::Settings::ResetStore();
    slots::Random::Game().Seed(7);
    slots::Engine engine;
    slots::RegisterMachineScenes(engine);
    slots::RegisterLobbyScene(engine);
    slots::FrontEndOptions o;
    o.offscreen = true;
    o.audio = false;
    auto front = slots::SdlFrontEnd::Create(o);
    if (!front) {
      state.SkipWithError("no front end");
      return;
    }
    auto play = [&](float seconds) {
      for (float t = 0; t < seconds; t += slots::Engine::kDefaultStep) {
        engine.Step();
        front->Draw();
      }
    };
    for (const char* scene : {"Lobby", "Game", "Game2", "Game3", "Lobby"}) {
      engine.LoadScene(scene);
      play(1.0f);
      for (int spin = 0; spin < 2 && std::string(scene) != "Lobby"; ++spin) {
        slots::ClickObject(*front, engine, slots::SpinButtonObject());
        play(4.0f);
      }
    }
    state.counters["rss_MB"] = ResidentMegabytes();
  }
  slots::Settings::ResetStore();
  std::filesystem::remove_all(data);
}

BENCHMARK_CAPTURE(BM_DrawMachineMidSpin, Game, "Game")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawMachineMidSpin, Game2, "Game2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawMachineMidSpin, Game3, "Game3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SpinningFrames, Game, "Game")->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_SpinningFrames, Game2, "Game2")->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_SpinningFrames, Game3, "Game3")->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_StillFrameMidSpin, Game, "Game")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StillFrameMidSpin, Game2, "Game2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StillFrameMidSpin, Game3, "Game3")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundOfAllScenes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
