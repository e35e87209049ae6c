// Killing the game mid-play loses nothing and creates nothing. The real program (`slots
// --headless`) plays a seeded run on one data folder and is killed with SIGKILL after a seeded
// delay; the same run is then replayed in this process from a copy of the folder as it was
// before, with the same seed. The store the killed program left must be one the replay saves
// on the way: at a spin boundary (right after a spin's save, or before the first) or after a
// bonus game's own save (a chest opened, a card dealt), never anything in between. A kill inside a
// free-spin series is followed by a start that plays a free spin. Each round starts from the
// folder the previous one left, so rounds also begin mid-series and with a spin cut off.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/random.h"
#include "platform/data_dir.h"
#include "platform/device.h"
#include "platform/settings.h"
#include "scenes/headless_runner.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

namespace fs = std::filesystem;

// The stored facts that carry money, progress or a promise to the player. Not compared: the
// flag that the last spin was shown in full (a run that ends normally sets it as it closes)
// the identifiers of unanswered claims (they carry the device identifier, which this process
// keeps from its first use; their number and machines are compared), and the wall-clock time
// in each recall record.
const char* const kFacts[] = {"mm",         "totalSpin",   "playerLevel", "playerEXP",  "playerCurEXP",
                              "freeSeries", "boosterTime", "claimCount",  "spinHistory"};

// The text with every `"time":<digits>` taken out.
std::string WithoutTimes(std::string text) {
  const std::string field = "\"time\":";
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at)) {
    size_t end = at + field.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    text.erase(at, end - at);
  }
  return text;
}

// The facts of a store file's text, as the store reads them.
std::string Facts(std::string_view fileText) {
  const detail::StoreValues values = detail::ReadStoreText(fileText).values;
  const auto text = [&](std::string_view key, std::string_view def) {
    const auto it = values.find(key);
    const std::string* v = it == values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : std::string(def);
  };
  std::ostringstream out;
  for (const char* key : kFacts) {
    out << key << "=";
    const auto it = values.find(std::string_view(key));
    if (it != values.end()) {
      const int32_t* number = std::get_if<int32_t>(&it->second);
      std::string shown = text(key, "");
      if (std::string_view(key) == "spinHistory") shown = WithoutTimes(shown);
      out << shown << "|" << (number ? *number : -999);
    }
    out << "\n";
  }
  const nlohmann::json claims = nlohmann::json::parse(text("jackpotClaims", "[]"), nullptr, false);
  out << "claims=";
  if (claims.is_array()) {
    for (const auto& claim : claims) out << claim.value("machine", std::string()) << ",";
  }
  out << "\n";
  return out.str();
}

std::string FactsIn(const fs::path& dir) { return Facts(test::ReadFile(dir / "settings.json")); }

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
  }
}

// Runs the program and kills it after `delay`; returns whether it was still running then.
bool RunAndKill(const std::vector<std::string>& args, std::chrono::milliseconds delay) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Quiet child: its messages would only clutter the test's output.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  const auto until = std::chrono::steady_clock::now() + delay;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;  // finished first
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return true;
}

class KillTest : public ::testing::Test {
 protected:
  ~KillTest() override {
    SetDataDir({});
    Settings::ResetStore();
  }
  HeadlessOptions Options(const fs::path& dir, uint64_t seed, int64_t spins) const {
    HeadlessOptions o;
    o.scene = "Game";
    o.spins = spins;
    o.seed = seed;
    o.dataDir = dir;
    o.server = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    return o;
  }

  test::TempDir root{"slots-kill"};
  test::RefusingPort refusing;
};

TEST_F(KillTest, AKilledRunLeavesTheStoreAtASpinBoundary) {
  constexpr int kRounds = 10;
  constexpr int64_t kSpins = 120;
  const fs::path play = root / "play";
  const fs::path before = root / "before";
  const fs::path replay = root / "replay";
  fs::create_directories(play);
  {
    // A new player (the generous first spins: many series) with a deep wallet and a device.
    (void)DeviceIdIn(play);
    Settings store(play / "settings.json");
    store.SetString("mm", "100000000000");
    store.SetInt("totalSpin", 0);
    ASSERT_TRUE(store.Save());
  }
  const auto args = [&](uint64_t seed) {
    return std::vector<std::string>{
        SLOTS_GAME_BINARY, "--headless",           "--scene",  "Game",
        "--spins",         std::to_string(kSpins), "--seed",   std::to_string(seed),
        "--data-dir",      play.string(),          "--server", *Options(play, seed, kSpins).server};
  };
  // How long a whole run takes on this machine, on a throw-away copy: the kills fall within it.
  CopyFolder(play, before);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_FALSE(RunAndKill(args(1), std::chrono::minutes(5)));
  const double runMillis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  CopyFolder(before, play);

  Random delays(20261225);
  int killedMidRun = 0, killedInSeries = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const uint64_t seed = 7000 + static_cast<uint64_t>(round);
    {
      // Every round plays a new player's generous spins, so that series are frequent.
      Settings store(play / "settings.json");
      store.SetInt("totalSpin", 0);
      ASSERT_TRUE(store.Save());
    }
    CopyFolder(play, before);
    const auto delay = std::chrono::milliseconds(static_cast<int64_t>(runMillis * delays.Range(0.05f, 0.95f)));
    killedMidRun += RunAndKill(args(seed), delay);
    const std::string left = FactsIn(play);

    // The same run again, from the same folder, with every state it writes recorded as written
    // (the start-up's save too, which may share a frame with the first spin's).
    CopyFolder(before, replay);
    std::vector<std::string> boundaries = {FactsIn(replay)};
    HeadlessOptions o = Options(replay, seed, kSpins);
    std::mutex written;  // the writer may be a thread of the store's own
    o.storeWriter = [&](const fs::path& file, std::string_view bytes, std::string* error) {
      if (!WriteFileDurably(file, bytes, error)) return false;
      std::lock_guard<std::mutex> lock(written);
      boundaries.push_back(Facts(bytes));
      return true;
    };
    const HeadlessResult r = RunHeadless(o);
    ASSERT_TRUE(r.ok) << r.error;
    bool found = false;
    for (const std::string& b : boundaries) found |= b == left;
    if (!found && std::getenv("SLOTS_KILL_DUMP")) {
      std::ofstream dump(std::getenv("SLOTS_KILL_DUMP"));
      dump << "LEFT\n" << left << "\n";
      for (const std::string& b : boundaries) dump << "BOUNDARY\n" << b << "\n";
    }
    ASSERT_TRUE(found) << "the killed run left a store the replay never saved:\n" << left;

    // Inside a series, the next start plays a free spin.
    if (Settings(play / "settings.json").HasKey("freeSeries")) {
      ++killedInSeries;
      CopyFolder(play, replay);
      std::ostringstream log;
      const HeadlessResult next = RunHeadless(Options(replay, seed + 1, 1), &log);
      ASSERT_TRUE(next.ok) << next.error;
      const nlohmann::json line = nlohmann::json::parse(log.str().substr(0, log.str().find('\n')));
      EXPECT_EQ(line["stake"], 0) << "the series goes on with a free spin";
    }
  }
  // The kills fall within a run's measured length; a host much busier than when it was
  // measured can still let a few runs finish first, which proves nothing but harms nothing.
  EXPECT_GT(killedMidRun, 0) << "no kill landed mid-run";
  std::printf("kill test: %d of %d rounds killed mid-run, %d inside a series\n", killedMidRun, kRounds, killedInSeries);
}

}  // namespace
}  // namespace slots
