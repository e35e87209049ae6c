// slots: the game's program. One mode per run, chosen by its flag:
//
//   slots --headless --scene NAME --spins N --seed S --data-dir DIR
//         [--balance B] [--bet RUNG] [--lines L] [--server URL] [--log FILE] [--gamble BET]
//       plays N spins with no window and prints the JSON report on stdout
//       (scenes/headless_runner.h). Exit status 0, or 1 for a bad flag or a stalled machine.
//
//   slots [--scene NAME] [--data-dir DIR] [--seed S] [--software]
//       (no mode flag) the desktop game in a window, starting in the lobby or in scene NAME
//       ("Lobby", "Game", "Game2", "Game3")
//
//   slots --screenshot FILE --scene NAME [--spins N] [--seed S] [--data-dir DIR]
//       draws off-screen (no display needed), plays N spins through the spin button (N = 0 for
//       "Lobby"), waits for them to settle and writes the 800 × 480 picture as PNG. Without
//       --data-dir it plays on a throw-away data folder, so the player's balance is untouched.
//
// Every mode holds its data folder for the whole run (platform/data_dir.h): a second start on
// the same folder says so and exits with status 1, leaving the first alone.
//
// To add a mode: give it a flag and an option group below, and a branch in the dispatch at
// the end of main.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>

#include "base/random.h"
#include "online/server_link.h"
#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/gallery.h"
#include "platform/launch_trace.h"
#include "platform/sdl/front_end.h"
#include "platform/sdl/picture_prefetch.h"
#include "platform/sdl/scripted_play.h"
#include "platform/settings.h"
#include "rules/shaping.h"
#include "scenes/adverts.h"
#include "scenes/headless_runner.h"
#include "scenes/leaderboard_scene.h"
#include "scenes/lobby_scene.h"
#include "scenes/machine_scene.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"
#include "scenes/screenshot_panels.h"

namespace {

int RunHeadlessMode(const slots::HeadlessOptions& options, const std::optional<std::string>& logFile) {
  if (std::string problem = slots::CheckHeadlessOptions(options); !problem.empty()) {
    std::cerr << "slots: " << problem << '\n';
    return 1;
  }
  std::ofstream log;
  if (logFile) {
    log.open(*logFile, std::ios::out | std::ios::trunc);
    if (!log) {
      std::cerr << "slots: --log: cannot write " << *logFile << '\n';
      return 1;
    }
  }
  // Saves go to a writer thread: the spins never wait for the disk (the runner shows nothing).
  slots::Settings::WriteStoreInBackground(true);
  slots::HeadlessResult result = slots::RunHeadless(options, logFile ? &log : nullptr);
  if (!result.ok) {
    std::cerr << "slots: " << result.error << '\n';
    if (logFile) {
      log.close();
      std::remove(logFile->c_str());  // nothing was played: no log
    }
    return 1;
  }
  std::cout << result.report.dump(2) << '\n';
  if (logFile && !log.flush()) {
    std::cerr << "slots: --log: writing " << *logFile << " failed\n";
    return 1;
  }
  if (result.stalled) {
    std::cerr << "slots: " << result.report["stoppedBy"].get<std::string>() << '\n';
    return 1;
  }
  return 0;
}

// The game's scenes on a fresh engine; false (with the reason on stderr) when a machine's data
// file is broken.
bool RegisterScenes(slots::Engine& engine) {
  try {
    slots::RegisterMachineScenes(engine);
  } catch (const std::exception& e) {
    std::cerr << "slots: " << e.what() << '\n';
    return false;
  }
  slots::RegisterLobbyScene(engine);
  return true;
}

void UseDataDir(const std::string& dir) {
  slots::SetDataDir(dir);
  slots::Settings::ResetStore();
}

// Holds the data folder for the whole run: a second game on it would save its own balance over
// this one's. Not held (the reason on stderr) when another run has it.
slots::DataDirLock HoldDataDir() {
  std::string error;
  slots::DataDirLock lock = slots::LockDataDir(slots::DataDir(), &error);
  if (!lock.held()) std::cerr << "slots: " << error << "; close it first, or give another --data-dir\n";
  return lock;
}

// With no server address stored, the game's own server runs inside the game, on loopback with
// its database in the data folder, so the jackpot, the rankings and the avatars work anywhere.
// An address the player stored ("serverUrl") is used instead.
bool WantsBoxServer() { return slots::Settings::Store().GetString(slots::kServerUrlKey).empty(); }

std::unique_ptr<slots::BoxServer> StartBoxServer(const std::filesystem::path& dataDir) {
  std::string error;
  std::unique_ptr<slots::BoxServer> box = slots::BoxServer::Start(dataDir, &error);
  if (!box) std::cerr << "slots: the game's own server did not start (" << error << "); playing offline\n";
  return box;
}

std::unique_ptr<slots::BoxServer> StartBoxServer() {
  return WantsBoxServer() ? StartBoxServer(slots::DataDir()) : nullptr;
}

int RunWindowMode(const std::string& dataDir, std::optional<uint64_t> seed, bool software, const std::string& scene) {
  if (scene != slots::kLobbyScene) {
    bool isMachine = false;
    for (std::string_view m : slots::kMachineScenes) isMachine = isMachine || scene == m;
    if (!isMachine) {
      std::cerr << "slots: --scene: \"" << scene << "\" is not Lobby, Game, Game2 or Game3\n";
      return 1;
    }
  }
  // Saves go to a writer thread, so no frame waits for the disk; the reels land once the
  // spin's save is written.
  slots::Settings::WriteStoreInBackground(true);
  slots::Settings::ResetStore();
  if (!dataDir.empty()) UseDataDir(dataDir);
  const slots::DataDirLock lock = HoldDataDir();
  if (!lock.held()) return 1;
  slots::CacheComposeTableIn(slots::DataDir() / "compose-cache");  // these two before any thread
  slots::SkipHopelessBusLaunch();
  slots::LaunchMark("data folder");
  slots::Random::Game().Seed(seed ? *seed
                                  : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  slots::Engine engine;
  auto gallery = std::make_shared<slots::DesktopGallery>();
  gallery->showList = slots::OpenPictureList;
  slots::Gallery::Use(gallery);
  struct GalleryReset {
    ~GalleryReset() { slots::Gallery::Use(nullptr); }
  } galleryReset;
  slots::InstallHouseAdverts();                 // the lobby shows them (scenes/adverts.h)
  slots::MachineScreens::dailyPanelDue = true;  // greets this run once, in its first machine
  // What is on the way to the first frame runs side by side. The main thread opens the
  // display and the window (the longest: the input method reads its compose table). One
  // worker starts the game's own server (its database opens). Another reads the machines' data
  // files (and the hundreds of picture headers they name) and builds the first scene, setting
  // the pictures of its first frame decoding: the lobby at once, a machine once the data is
  // read and the server runs (it asks for the jackpot as it starts; the server is joined
  // before the first frame, so the lobby's PLAY finds it too). Until that worker is joined
  // nothing else touches the resources, the settings or the engine; the first frame, and
  // with it the first input, comes after, so a series left running is taken up before the
  // player can act.
  std::future<std::unique_ptr<slots::BoxServer>> boxStart;
  if (WantsBoxServer())
    boxStart = std::async(std::launch::async, [dir = slots::DataDir()] { return StartBoxServer(dir); });
  std::future<bool> built = std::async(std::launch::async, [&engine, &boxStart, &scene] {
    engine.TakeOwnership();  // until the main thread joins this worker and takes it back
    const auto build = [&] {
      engine.LoadScene(scene);
      slots::LaunchMark("scene built");
      slots::sdl::PrefetchPictures(slots::sdl::ScenePictureFiles(engine.scene()));
    };
    // The lobby needs neither the machines' data nor the server to be built: its pictures
    // decode while the machines' files are read.
    slots::RegisterLobbyScene(engine);
    const bool lobby = scene == slots::kLobbyScene;
    if (lobby) build();
    try {
      slots::RegisterMachineScenes(engine);
    } catch (const std::exception& e) {
      std::cerr << "slots: " << e.what() << '\n';
      return false;
    }
    slots::LaunchMark("scenes registered");
    if (!lobby) {
      if (boxStart.valid()) boxStart.wait();
      build();
    }
    return true;
  });
  struct Join {
    slots::Engine& engine;
    std::future<bool>& built;
    std::future<std::unique_ptr<slots::BoxServer>>& box;
    ~Join() {
      if (built.valid()) built.wait();
      if (box.valid()) box.wait();
      engine.TakeOwnership();  // the engine ends on this thread
    }
  } join{engine, built, boxStart};
  slots::FrontEndOptions fo;
  fo.softwareRenderer = software;
  fo.vsync = true;
  fo.audioAfterFirstFrame = true;  // the lobby's music goes on there once it is open
  std::string error;
  auto front = slots::SdlFrontEnd::Create(fo, &error);
  slots::LaunchMark("front end made");
  const bool builtOk = built.get();
  engine.TakeOwnership();  // the worker is done with it
  if (!builtOk) return 1;
  const std::unique_ptr<slots::BoxServer> box = boxStart.valid() ? boxStart.get() : nullptr;
  slots::LaunchMark("worker joined");
  if (!front) {
    std::cerr << "slots: " << error << '\n';
    return 1;
  }
  front->SetSpinShortcut(slots::MainButtonObject);
  front->HandSoundOverIn(engine);
  // What the first frame did not draw (a machine's sprites out of view) is not kept for later.
  engine.AddTickHook([shown = front.get(), dropped = false](float) mutable {
    if (dropped || shown->presentedFrames() == 0) return;
    slots::sdl::DropPrefetched();
    dropped = true;
  });
  const int status = front->Run(engine);
  slots::sdl::DropPrefetched();
  return status;
}

int RunScreenshotMode(const std::string& file, const std::string& scene, int64_t spins, uint64_t seed,
                      const std::string& dataDir, const std::string& panel, int page) {
  const bool isLobby = scene == slots::kLobbyScene;
  bool isMachine = false;
  for (std::string_view m : slots::kMachineScenes) isMachine = isMachine || scene == m;
  if (!isLobby && !isMachine) {
    std::cerr << "slots: --scene: \"" << scene << "\" is not Lobby, Game, Game2 or Game3\n";
    return 1;
  }
  if (spins < 0 || (isLobby && spins > 0)) {
    std::cerr << "slots: --spins: " << (isLobby ? "the lobby has no spins" : "must not be negative") << '\n';
    return 1;
  }
  // A throw-away data folder unless one was given: a screenshot never plays the player's balance.
  std::filesystem::path scratch;
  if (dataDir.empty()) {
    std::error_code ec;
    scratch = std::filesystem::temp_directory_path(ec) /
              ("slots-screenshot-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    UseDataDir(scratch.string());
  } else {
    UseDataDir(dataDir);
  }
  slots::DataDirLock lock = HoldDataDir();
  if (!lock.held()) return 1;
  struct Cleanup {
    std::filesystem::path dir;
    slots::DataDirLock& lock;
    ~Cleanup() {
      slots::Settings::ResetStore();
      lock = slots::DataDirLock();
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  } cleanup{scratch, lock};

  slots::Random::Game().Seed(seed);
  const std::unique_ptr<slots::BoxServer> box = StartBoxServer();
  slots::Engine engine;
  if (!RegisterScenes(engine)) return 1;
  slots::FrontEndOptions fo;
  fo.offscreen = true;
  fo.audio = false;
  std::string error;
  auto front = slots::SdlFrontEnd::Create(fo, &error);
  if (!front) {
    std::cerr << "slots: " << error << '\n';
    return 1;
  }
  engine.LoadScene(scene);
  slots::PlayPlan plan;
  plan.spins = static_cast<int>(spins);
  plan.spinButton = slots::SpinButtonObject;
  plan.idle = slots::MachineIdle;
  plan.waitingButton = slots::WaitingFeatureButton;
  plan.progress = slots::MachineProgress;
  slots::PlayResult played = slots::PlaySpins(*front, engine, plan);
  if (!played.ok) {
    std::cerr << "slots: " << played.error << " (" << slots::MachineStateText() << ")\n";
    return 1;
  }
  if (panel == "Advert") {
    if (!isLobby) {
      std::cerr << "slots: --panel Advert: adverts show in the lobby\n";
      return 1;
    }
    if (std::string problem = slots::OpenAdvertForPicture(engine); !problem.empty()) {
      std::cerr << "slots: " << problem << '\n';
      return 1;
    }
  } else if (!panel.empty()) {
    if (!isMachine) {
      std::cerr << "slots: --panel: only a machine scene has panels\n";
      return 1;
    }
    if (std::string problem = slots::OpenPanelForPicture(panel, engine, page); !problem.empty()) {
      std::cerr << "slots: " << problem << '\n';
      return 1;
    }
  }
  if (!slots::SaveScreenshot(*front, file, &error)) {
    std::cerr << "slots: --screenshot: " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  slots::LaunchMark("main");
  CLI::App app{"slots: a casual video slot machine"};

  // --- headless mode -----------------------------------------------------------------------------
  bool headless = false;
  slots::HeadlessOptions options;
  std::string dataDir;
  std::optional<double> balance;
  std::optional<int32_t> bet;
  std::optional<int32_t> lines;
  std::optional<std::string> server;
  std::optional<std::string> logFile;
  CLI::Option* headlessFlag = app.add_flag("--headless", headless, "play spins without a window and print a report");
  CLI::Option_group* h = app.add_option_group("headless", "options of --headless");
  h->add_option("--scene", options.scene, "machine scene: Game, Game2 or Game3");
  h->add_option("--spins", options.spins, "spins to play");
  h->add_option("--seed", options.seed, "seed of the game's random numbers");
  h->add_option("--data-dir", dataDir, "the player's data folder (fresh or existing)");
  h->add_option("--balance", balance, "starting balance, stored as \"mm\" before the scene starts");
  h->add_option("--bet", bet, "bet rung 0..10, set after start-up");
  h->add_option("--lines", lines, "active paylines 1..9, set after start-up");
  h->add_option("--server", server, "server base address (http:// or https://)");
  h->add_option("--log", logFile, "write one JSON line per spin to this file");
  h->add_flag("--take-offers", options.takeOffers, "take the free top-up whenever it is offered");
  h->add_option("--gamble", options.gamble,
                "after a paid win, gamble it once: none, red, black, diamonds, hearts, spade, clubs");
  bool stepByStep = false;
  app.add_flag("--step-by-step", stepByStep, "land with the step-by-step rework instead of the compiled programs");

  // --- desktop modes ------------------------------------------------------------------------------
  // The window mode (no mode flag) and --screenshot share --scene, --spins, --seed and --data-dir.
  std::string screenshotFile;
  bool software = false;
  CLI::Option_group* d = app.add_option_group("desktop", "the window (default) and --screenshot");
  CLI::Option* screenshotFlag =
      d->add_option("--screenshot", screenshotFile, "draw off-screen and write a PNG (needs --scene)");
  d->add_flag("--software", software, "use SDL's software renderer in the window");
  std::string panel;
  d->add_option(
      "--panel", panel,
      "with --screenshot: open a panel first: in a machine Risk, Treasure, Daily, History, Settings, Wheel, CoinWheel, "
      "Leaderboard or Paytable; in the lobby Advert");
  int page = 1;
  d->add_option("--page", page, "with --panel Paytable: the page, 1 pays, 2 rules, 3 features, 4 paylines");
  screenshotFlag->excludes(headlessFlag);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  // --- dispatch ------------------------------------------------------------------------------------
  slots::UseStepByStepRework(stepByStep);
  if (headless) {
    for (const char* required : {"--scene", "--spins", "--seed", "--data-dir"}) {
      if (h->count(required) == 0) {
        std::cerr << "slots: --headless needs " << required << '\n';
        return 1;
      }
    }
    options.dataDir = dataDir;
    options.balance = balance;
    options.bet = bet;
    options.lines = lines;
    options.server = server;
    return RunHeadlessMode(options, logFile);
  }
  if (!screenshotFile.empty()) {
    if (h->count("--scene") == 0) {
      std::cerr << "slots: --screenshot needs --scene\n";
      return 1;
    }
    return RunScreenshotMode(screenshotFile, options.scene, options.spins, h->count("--seed") ? options.seed : 1,
                             dataDir, panel, page);
  }
  return RunWindowMode(dataDir, h->count("--seed") ? std::optional<uint64_t>(options.seed) : std::nullopt, software,
                       h->count("--scene") ? options.scene : std::string(slots::kLobbyScene));
}
