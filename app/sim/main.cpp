// slots-sim: plays a machine's math and reports what it pays back (sim/simulator.h).
//
//   slots-sim --machine NAME --spins N [--seed S] [--threads T] [--bet RUNG] [--lines L]
//             [--total-spin K] [--json]
//
// NAME is a machine scene ("Game", "Game2", "Game3"); its data file machines/NAME.json is read
// from the asset root, or from the source tree's assets/ when the asset root has none. N paid
// spins are played, each with the free spins it leads to. --total-spin fixes the lifetime spin
// count that picks the permission profile (-1 A, up to 100 B, above 100 C); without it the
// count grows from 0 as a new player's does. --threads 0 uses every core (the default). The
// report goes to stdout, as text or with --json as one JSON object; a progress bar goes to
// stderr when it is a terminal and the run takes more than a second. Exit status 0, or 1 for a bad flag or an
// unreadable machine file.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "platform/resources.h"
#include "rules/machine_data.h"
#include "rules/shaping.h"
#include "sim/simulator.h"

namespace {

constexpr const char* kMachines[] = {"Game", "Game2", "Game3"};
// The bar appears once a run has taken this long, so short runs print nothing extra.
constexpr double kProgressBarAfterSeconds = 1.0;

std::optional<std::filesystem::path> FindMachineFile(const std::string& name) {
  const std::filesystem::path relative = std::filesystem::path("machines") / (name + ".json");
  std::error_code error;
  for (const std::filesystem::path& root :
       {slots::resources::AssetRoot(), std::filesystem::path(SLOTS_SOURCE_ASSET_DIR)}) {
    const std::filesystem::path file = root / relative;
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return std::nullopt;
}

// Draws the bar on stderr once the run is long; true when it drew.
bool DrawProgress(std::chrono::steady_clock::time_point start, int64_t done, int64_t total) {
  if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kProgressBarAfterSeconds) {
    return false;
  }
  constexpr int kWidth = 40;
  const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const int filled = static_cast<int>(part * kWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r[%s] %5.1f %%", bar.c_str(), 100.0 * part);
  std::fflush(stderr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"slots-sim: plays a machine's math and reports its return to player"};
  std::string machine;
  slots::SimOptions options;
  options.threads = 0;
  std::optional<int32_t> totalSpin;
  bool json = false;
  app.add_option("--machine", machine, "machine scene: Game, Game2 or Game3")->required();
  app.add_option("--spins", options.rounds, "paid spins to play (each with its free spins)")->required();
  app.add_option("--seed", options.seed, "seed of the random draws")->default_val(1);
  app.add_option("--threads", options.threads, "worker threads, 0 for one per core")->default_val(0);
  app.add_option("--bet", options.betIndex, "bet rung 0..10")->default_val(0);
  app.add_option("--lines", options.lanes, "active paylines 1..9")->default_val(9);
  app.add_option("--total-spin", totalSpin, "fixed lifetime spin count (-1 A, up to 100 B, above 100 C)");
  app.add_flag("--json", json, "print the report as JSON");
  bool stepByStep = false;
  app.add_flag("--reference", options.reference,
               "play every spin with the machine scene's own spin function instead of the fast kernel");
  app.add_option("--gamble", options.gamble,
                 "gamble every win the risk game is offered for once on this bet: none, red, black, diamonds, hearts, "
                 "spade, clubs")
      ->default_val("none");
  app.add_flag("--step-by-step", stepByStep, "land with the step-by-step rework instead of the compiled programs");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 1;  // --help is not an error
  }
  options.totalSpin = totalSpin;
  slots::UseStepByStepRework(stepByStep);

  bool known = false;
  for (const char* m : kMachines) known |= machine == m;
  if (!known) {
    std::cerr << "slots-sim: --machine: unknown machine \"" << machine << "\" (known: Game, Game2, Game3)\n";
    return 1;
  }
  if (std::string problem = slots::CheckSimOptions(options); !problem.empty()) {
    std::cerr << "slots-sim: " << problem << '\n';
    return 1;
  }
  const std::optional<std::filesystem::path> file = FindMachineFile(machine);
  if (!file) {
    std::cerr << "slots-sim: no machines/" << machine << ".json under the asset root or the source tree\n";
    return 1;
  }
  slots::SimMachine sim;
  try {
    sim = slots::MakeSimMachine(slots::MachineRulesOf(slots::LoadMachineData(*file)), machine);
  } catch (const slots::MachineDataError& e) {
    std::cerr << "slots-sim: " << e.what() << '\n';
    return 1;
  }

  bool drew = false;
  slots::SimProgress progress;
  if (isatty(STDERR_FILENO)) {
    using Clock = std::chrono::steady_clock;
    progress = [&drew, start = Clock::now(), last = Clock::time_point()](int64_t done, int64_t total) mutable {
      // A few redraws a second are enough for a person; the last one shows 100 %.
      if (done < total && Clock::now() - last < std::chrono::milliseconds(100)) return;
      last = Clock::now();
      drew = DrawProgress(start, done, total) || drew;
    };
  }
  const slots::SimReport report = slots::RunSimulation(sim, options, progress);
  if (drew) std::fputs("\n", stderr);

  if (json) {
    std::cout << slots::SimReportJson(report).dump(2) << '\n';
  } else {
    std::cout << slots::FormatSimReport(report);
  }
  return std::cout.flush() ? 0 : 1;
}
