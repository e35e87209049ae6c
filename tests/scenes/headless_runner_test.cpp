// The headless runner in-process: report and log shape, the ledger, early stop, option
// checks, determinism, and the data folder carried between runs. The server address points at
// a refusing loopback port, so the jackpot exchange fails at once, as it does offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/slot_machine.h"
#include "platform/data_dir.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "rules/pay_data.h"
#include "rules/shaping.h"
#include "scenes/headless_runner.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

double Sum(const Json& credits) {
  double total = 0;
  for (const auto& [kind, amount] : credits.items()) total += amount.get<double>();
  return total;
}

class HeadlessRunnerTest : public ::testing::Test {
 protected:
  ~HeadlessRunnerTest() override {
    SetDataDir({});
    Settings::ResetStore();
  }
  HeadlessOptions Options(std::string scene, int64_t spins, uint64_t seed) {
    HeadlessOptions o;
    o.scene = std::move(scene);
    o.spins = spins;
    o.seed = seed;
    o.dataDir = dir.path();
    o.server = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    return o;
  }
  // Runs and returns the report and the log lines, each parsed.
  std::pair<Json, std::vector<Json>> Run(const HeadlessOptions& o) {
    std::ostringstream log;
    HeadlessResult r = RunHeadless(o, &log);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.stalled);
    std::vector<Json> lines;
    std::istringstream in(log.str());
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return {r.report, lines};
  }

  test::TempDir dir{"slots-headless"};
  test::RefusingPort refusing;
};

const std::vector<std::string> kReportKeys = {"scene",           "seed",     "spins",      "stoppedBy", "startBalance",
                                              "finalBalance",    "storedMm", "serverPlay", "stakes",    "credits",
                                              "freeSpinsPlayed", "features", "symbols"};
const std::vector<std::string> kFeatureKeys = {"freeSpinAwards", "addedAwards",   "boosters",
                                               "wheels",         "fiveWildLines", "bigWins"};
const std::vector<std::string> kLineKeys = {
    "spin",     "totalSpin", "permissions", "window", "keepCheck",     "indexRandom", "lanes", "bet",  "lines",
    "scatters", "bonus",     "other",       "stake",  "freeSpinsLeft", "credits",     "risk",  "pick", "balance"};
const std::vector<std::string> kPermissionKeys = {"allowWild",  "allowScatter",  "allowBonus",
                                                  "allowOther", "allow2Scatter", "allowWin"};

TEST_F(HeadlessRunnerTest, EveryMachineReportsALedgerThatAddsUpAndALinePerSpin) {
  for (const char* scene : {"Game", "Game2", "Game3"}) {
    SCOPED_TRACE(scene);
    test::TempDir fresh{"slots-headless"};
    HeadlessOptions o = Options(scene, 40, 5);
    o.dataDir = fresh.path();
    o.balance = 1e12;
    auto [report, lines] = Run(o);

    EXPECT_EQ(Keys(report), kReportKeys);
    EXPECT_EQ(report["scene"], scene);
    EXPECT_EQ(report["seed"], 5);
    EXPECT_EQ(report["spins"], 40);
    EXPECT_TRUE(report["stoppedBy"].is_null());
    EXPECT_EQ(report["startBalance"], 1e12);
    for (const char* kind : {"line", "scatter", "wheel", "jackpot", "risk", "pick"})
      EXPECT_TRUE(report["credits"].contains(kind)) << kind;
    EXPECT_EQ(Keys(report["features"]), kFeatureKeys);
    const double ledger =
        report["startBalance"].get<double>() - report["stakes"].get<double>() + Sum(report["credits"]);
    EXPECT_EQ(ledger, report["finalBalance"].get<double>());
    EXPECT_EQ(report["storedMm"], report["finalBalance"]);
    ASSERT_GE(report["symbols"].size(), 8u);
    for (const Json& s : report["symbols"]) {
      EXPECT_EQ(Keys(s), (std::vector<std::string>{"name", "role", "pays"}));
      EXPECT_EQ(s["pays"].size(), 5u);
    }

    // The log: one line per spin, in order, whose balances chain from the start balance.
    ASSERT_EQ(lines.size(), 40u);
    double balance = report["startBalance"].get<double>();
    int64_t freeSpins = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Json& l = lines[i];
      SCOPED_TRACE("spin " + std::to_string(i + 1));
      ASSERT_EQ(Keys(l), kLineKeys);
      EXPECT_EQ(l["spin"], i + 1);
      EXPECT_EQ(l["totalSpin"], i);
      EXPECT_EQ(Keys(l["permissions"]), kPermissionKeys);
      ASSERT_EQ(l["window"].size(), 3u);
      for (const Json& row : l["window"]) EXPECT_EQ(row.size(), 5u);
      for (const Json& line : l["lines"]) {
        EXPECT_EQ(Keys(line), (std::vector<std::string>{"payline", "symbol", "count", "pay"}));
      }
      balance = balance - l["stake"].get<double>() + Sum(l["credits"]);
      EXPECT_EQ(l["balance"].get<double>(), balance);
      if (l["stake"] == 0) ++freeSpins;
    }
    EXPECT_EQ(report["freeSpinsPlayed"], freeSpins);
    EXPECT_EQ(balance, report["finalBalance"].get<double>());
  }
}

TEST_F(HeadlessRunnerTest, BetAndLinesApplyAfterStartUp) {
  HeadlessOptions o = Options("Game2", 3, 9);
  o.balance = 1e12;
  o.bet = 4;
  o.lines = 3;
  auto [report, lines] = Run(o);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["lanes"], 3);
  EXPECT_EQ(lines[0]["bet"], PayData::betline[4]);
  EXPECT_EQ(lines[0]["stake"], 3 * PayData::betline[4]);
}

TEST_F(HeadlessRunnerTest, StopsEarlyWhenNoSpinCanStart) {
  HeadlessOptions o = Options("Game", 500, 3);
  o.balance = 120000;
  auto [report, lines] = Run(o);
  EXPECT_LT(report["spins"].get<int64_t>(), 500);
  ASSERT_TRUE(report["stoppedBy"].is_string());
  EXPECT_NE(report["stoppedBy"].get<std::string>().find("below the smallest stake"), std::string::npos);
  EXPECT_LT(report["finalBalance"].get<double>(), 50000.0);
  EXPECT_EQ(report["storedMm"], report["finalBalance"]);
  EXPECT_EQ(lines.size(), report["spins"].get<size_t>());

  // Nothing can start any more: a second run stops before its first spin.
  auto [again, none] = Run(Options("Game", 10, 3));
  EXPECT_EQ(again["spins"], 0);
  EXPECT_TRUE(again["stoppedBy"].is_string());
  EXPECT_TRUE(none.empty());
}

int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
  return n;
}

// A jackpot server that takes connections and never answers: every spin is saved, and the
// transfers it leaves open stay within the caps of their kinds. (By hand, with 1,500 spins
// under a limit of 256 descriptors, the same holds; see the hardening notes.)
TEST_F(HeadlessRunnerTest, ASilentServerCostsNoSaveAndFewDescriptors) {
  test::LoopbackServer silent;
  silent.NeverAnswer();
  HeadlessOptions o = Options("Game", 300, 5);
  o.server = silent.Url("/");
  o.balance = 1e12;
  const int before = OpenDescriptors();
  int most = before;
  int unsaved = 0;
  o.afterCommit = [&] {
    most = std::max(most, OpenDescriptors());
    unsaved += Settings::Store().HasUnsavedChanges();
  };
  testing::internal::CaptureStderr();
  auto [report, lines] = Run(o);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report["spins"], 300);
  EXPECT_TRUE(report["stoppedBy"].is_null()) << report["stoppedBy"];
  EXPECT_EQ(unsaved, 0);
  EXPECT_EQ(log.find("could not save"), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(report["storedMm"], report["finalBalance"]);
  // Four contributions and two claims at most, four record posts and two ranking asks, both
  // ends of each (the server is in this process), and a few of the client's own.
  EXPECT_LE(most - before, 2 * (4 + 2 + 4 + 2) + 4) << "descriptors before " << before << ", at most " << most;
  EXPECT_LE(silent.requestsTo("/SLOTs/PHP/jackpot.php").size(), 6u);
  EXPECT_LE(silent.requestsTo("/SLOTs/PHP/Control.php").size(), 6u);
}

TEST_F(HeadlessRunnerTest, SameSeedSameRunAndTheDataFolderCarriesOn) {
  auto once = [&](uint64_t seed) {
    test::TempDir fresh{"slots-headless"};
    HeadlessOptions o = Options("Game3", 25, seed);
    o.dataDir = fresh.path();
    o.balance = 1e10;
    return Run(o);
  };
  const auto a = once(21);
  const auto b = once(21);
  EXPECT_EQ(a.first.dump(), b.first.dump());
  ASSERT_EQ(a.second.size(), b.second.size());
  for (size_t i = 0; i < a.second.size(); ++i) EXPECT_EQ(a.second[i].dump(), b.second[i].dump()) << i;
  EXPECT_NE(once(22).second.front()["window"], a.second.front()["window"]) << "another seed, another game";

  // An existing folder: the balance and the lifetime spin count go on from where they were.
  HeadlessOptions first = Options("Game", 5, 1);
  first.balance = 1e9;
  const Json r1 = Run(first).first;
  const auto [r2, lines2] = Run(Options("Game", 5, 2));
  EXPECT_EQ(r2["startBalance"], r1["finalBalance"]);
  ASSERT_FALSE(lines2.empty());
  EXPECT_EQ(lines2.front()["totalSpin"], 5);
  EXPECT_EQ(Settings::Store().GetString(SlotMachine::kServerUrlKey), *first.server);
}

// The landing rework's two forms land alike: the same seed plays the same run either way.
TEST_F(HeadlessRunnerTest, TheStepByStepReworkPlaysTheSameRun) {
  auto once = [&](bool stepByStep) {
    test::TempDir fresh{"slots-headless"};
    HeadlessOptions o = Options("Game2", 60, 31);
    o.dataDir = fresh.path();
    o.balance = 1e10;
    UseStepByStepRework(stepByStep);
    auto result = Run(o);
    UseStepByStepRework(false);
    return result;
  };
  const auto compiled = once(false);
  const auto stepByStep = once(true);
  EXPECT_EQ(compiled.first.dump(), stepByStep.first.dump());
  ASSERT_EQ(compiled.second.size(), stepByStep.second.size());
  for (size_t i = 0; i < compiled.second.size(); ++i)
    EXPECT_EQ(compiled.second[i].dump(), stepByStep.second[i].dump()) << i;
}

// One save a spin: the press writes the store once, and nothing else writes it until the next.
TEST_F(HeadlessRunnerTest, EverySpinIsOneSave) {
  HeadlessOptions o = Options("Game", 40, 5);
  o.balance = 1e10;
  std::vector<int64_t> writes;
  o.afterCommit = [&] { writes.push_back(Settings::Store().writes()); };
  const auto [report, lines] = Run(o);
  ASSERT_EQ(writes.size(), 40u);
  for (size_t i = 1; i < writes.size(); ++i) EXPECT_EQ(writes[i] - writes[i - 1], 1) << "spin " << i;
}

// A free-spin series left by one run is stored with its stake and played first by the next.
TEST_F(HeadlessRunnerTest, ASeriesLeftStoredIsPlayedFirstByTheNextRun) {
  for (uint64_t seed = 1; seed < 40; ++seed) {
    test::TempDir fresh{"slots-headless"};
    HeadlessOptions o = Options("Game", 3, seed);
    o.dataDir = fresh.path();
    o.balance = 1e10;
    o.bet = 2;
    const auto [first, firstLines] = Run(o);
    if (firstLines.empty() || firstLines.back()["freeSpinsLeft"].get<int>() == 0) continue;
    const int left = firstLines.back()["freeSpinsLeft"].get<int>();
    ASSERT_TRUE(Settings::Store().HasKey("freeSeries"));

    HeadlessOptions next = Options("Game", 1, seed + 100);
    next.dataDir = fresh.path();
    next.bet = 0;  // the series keeps the rung that started it
    const auto [report, lines] = Run(next);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["stake"], 0) << "a free spin";
    EXPECT_EQ(lines[0]["bet"], 200000);
    EXPECT_EQ(lines[0]["freeSpinsLeft"].get<int>() >= left - 1, true);
    EXPECT_EQ(report["startBalance"], first["finalBalance"]);
    return;
  }
  FAIL() << "no seed left a series running";
}

// A level takes a few dozen spins at the smallest stake: twenty spins of 450,000 from a fresh
// folder leave the player between level 1 and 3, and starting a machine levels nothing up.
TEST_F(HeadlessRunnerTest, TwentySmallSpinsLeaveTheLevelBetweenOneAndThree) {
  const auto [report, lines] = Run(Options("Game", 20, 3));
  EXPECT_EQ(lines.size(), 20u);
  const int level = Settings::Store().GetInt("playerLevel", 1);
  EXPECT_GE(level, 1);
  EXPECT_LE(level, 3);
}

// With the balance gone and the free top-up offered, --take-offers takes it and plays on.
TEST_F(HeadlessRunnerTest, TakeOffersTopsUpABrokePlayer) {
  HeadlessOptions o = Options("Game", 20, 3);
  o.balance = 0;
  o.takeOffers = true;
  const auto [report, lines] = Run(o);
  EXPECT_GE(lines.size(), 10u);
  EXPECT_EQ(report["credits"]["topUp"], 6000000);
  EXPECT_EQ(report["credits"]["daily"], 100000) << "the first day's reward, collected at the start";
  EXPECT_DOUBLE_EQ(report["finalBalance"].get<double>(), 0 - report["stakes"].get<double>() + Sum(report["credits"]));
  // Collected once a day: a second run the same day finds nothing due.
  const auto again = Run(o);
  EXPECT_FALSE(again.first["credits"].contains("daily"));
}

TEST_F(HeadlessRunnerTest, BadOptionsAreRefusedWithTheFlagNamed) {
  struct Case {
    const char* flag;
    void (*spoil)(HeadlessOptions&);
  };
  const Case cases[] = {
      {"--scene", [](HeadlessOptions& o) { o.scene = "Game4"; }},
      {"--scene", [](HeadlessOptions& o) { o.scene = "Lobby"; }},
      {"--spins", [](HeadlessOptions& o) { o.spins = -1; }},
      {"--data-dir", [](HeadlessOptions& o) { o.dataDir.clear(); }},
      {"--balance", [](HeadlessOptions& o) { o.balance = -5; }},
      {"--balance", [](HeadlessOptions& o) { o.balance = std::nan(""); }},
      {"--bet", [](HeadlessOptions& o) { o.bet = 11; }},
      {"--bet", [](HeadlessOptions& o) { o.bet = -1; }},
      {"--lines", [](HeadlessOptions& o) { o.lines = 0; }},
      {"--lines", [](HeadlessOptions& o) { o.lines = 10; }},
      {"--server", [](HeadlessOptions& o) { o.server = "ftp://127.0.0.1/"; }},
      {"--gamble", [](HeadlessOptions& o) { o.gamble = "green"; }},
      {"--gamble", [](HeadlessOptions& o) { o.gamble = "Red"; }},
  };
  for (const Case& c : cases) {
    HeadlessOptions o = Options("Game", 1, 1);
    c.spoil(o);
    const std::string problem = CheckHeadlessOptions(o);
    EXPECT_EQ(problem.rfind(c.flag, 0), 0u) << c.flag << ": " << problem;
    HeadlessResult r = RunHeadless(o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, problem);
  }
  EXPECT_EQ(CheckHeadlessOptions(Options("Game2", 0, 0)), "");
}

TEST_F(HeadlessRunnerTest, TheGambleTakesEveryPaidWinOnceAndItsMoneyAddsUp) {
  struct Case {
    const char* bet;
    double winFactor;  // net of a won bet, in gambled wins
  };
  for (const Case c : {Case{"red", 2}, Case{"spade", 4}}) {
    SCOPED_TRACE(c.bet);
    HeadlessOptions o = Options("Game", 150, 21);
    o.gamble = c.bet;
    const auto [report, lines] = Run(o);
    EXPECT_EQ(report["spins"], 150);
    int games = 0, won = 0;
    double net = 0;
    for (const Json& l : lines) {
      const double gambled = l["risk"]["gambled"].get<double>();
      const double lineNet = l["risk"]["net"].get<double>();
      EXPECT_EQ(l["credits"]["risk"].get<double>(), lineNet);
      const bool paidWin = l["stake"].get<double>() > 0 &&
                           l["credits"]["line"].get<double>() + l["credits"]["scatter"].get<double>() > 0 &&
                           l["bonus"].get<int>() < 3 && l["freeSpinsLeft"].get<int>() == 0;
      EXPECT_EQ(gambled > 0, paidWin) << l.dump();
      if (gambled == 0) {
        EXPECT_EQ(lineNet, 0);
        continue;
      }
      ++games;
      // One bet, then a collect: the win times the bet's pay on top, or the win taken back.
      EXPECT_TRUE(lineNet == c.winFactor * gambled || lineNet == -gambled) << l.dump();
      won += lineNet > 0;
      net += lineNet;
    }
    EXPECT_GT(games, 5);
    EXPECT_GT(won, 0);
    EXPECT_LT(won, games);
    EXPECT_EQ(report["credits"]["risk"].get<double>(), net);
    EXPECT_EQ(report["startBalance"].get<double>() - report["stakes"].get<double>() + Sum(report["credits"]),
              report["finalBalance"].get<double>());
    EXPECT_EQ(report["finalBalance"], report["storedMm"]);
  }
}

// A second run on a folder another run holds is refused before it reads or writes anything
// there; once the first run ends, the folder is free.
TEST_F(HeadlessRunnerTest, ASecondRunOnAHeldFolderIsRefusedAndTouchesNothing) {
  Run(Options("Game", 2, 1));
  const std::string before = test::ReadFile(dir / "settings.json");
  {
    DataDirLock first = LockDataDir(dir.path());
    ASSERT_TRUE(first.held());
    const HeadlessResult second = RunHeadless(Options("Game", 5, 2));
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error.rfind("--data-dir: ", 0), 0u) << second.error;
    EXPECT_NE(second.error.find("in use by another run"), std::string::npos) << second.error;
    EXPECT_EQ(test::ReadFile(dir / "settings.json"), before);
  }
  const auto [report, lines] = Run(Options("Game", 1, 3));
  EXPECT_EQ(report["spins"], 1);
}

// A machine whose pays would carry the balance past what the store keeps exactly is refused at
// start with the file and the field named (it used to play until every spin was refused, and
// then stall).
TEST_F(HeadlessRunnerTest, PaysOfTwoToTheThirtyOneStopTheRunNamingTheFileAndField) {
  namespace fs = std::filesystem;
  const fs::path real = resources::AssetRoot();
  test::TempDir root{"slots-assets"};
  for (const auto& entry : fs::directory_iterator(real)) {
    if (entry.path().filename() != "machines") fs::create_symlink(entry.path(), root.path() / entry.path().filename());
  }
  fs::create_directories(root / "machines");
  for (const auto& entry : fs::directory_iterator(real / "machines")) {
    fs::create_symlink(entry.path(), root.path() / "machines" / entry.path().filename());
  }
  Json machine = Json::parse(test::ReadFile(real / "machines" / "Game.json"));
  for (Json& symbol : machine["symbols"]) symbol["pays"] = {2147483647, 2147483647, 2147483647, 2147483647, 2147483647};
  fs::remove(root.path() / "machines" / "Game.json");
  test::WriteFile(root.path() / "machines" / "Game.json", machine.dump(1));
  resources::SetAssetRoot(root.path());
  const HeadlessResult r = RunHeadless(Options("Game", 100, 1));
  resources::SetAssetRoot({});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("Game.json: symbols[0].pays[0]: must be 0 to 100000 line bets"), std::string::npos) << r.error;
}

// On a disk that fills up, the report counts only the spins whose saves were written: its
// ledger is the store's, and the spin whose save failed is not in it.
TEST_F(HeadlessRunnerTest, OnAFullDiskTheReportCountsOnlySavedSpins) {
  for (const int writesLeft : {5, 8, 13}) {
    SCOPED_TRACE("writes before the disk is full: " + std::to_string(writesLeft));
    test::TempDir fresh{"slots-headless"};
    HeadlessOptions o = Options("Game", 40, 11);
    o.dataDir = fresh.path();
    o.balance = 1e12;
    auto left = std::make_shared<int>(writesLeft);
    o.storeWriter = [left](const std::filesystem::path& file, std::string_view bytes, std::string* error) {
      if (*left <= 0) {
        *error = "No space left on device";
        return false;
      }
      --*left;
      return WriteFileDurably(file, bytes, error);
    };
    testing::internal::CaptureStderr();
    const auto [report, lines] = Run(o);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(report["stoppedBy"].is_string());
    EXPECT_EQ(report["stoppedBy"].get<std::string>().rfind("halted: ", 0), 0u) << report["stoppedBy"];
    Settings stored(fresh / "settings.json");
    EXPECT_EQ(report["spins"], stored.GetInt("totalSpin", -1));
    EXPECT_EQ(report["storedMm"], report["finalBalance"]);
    EXPECT_DOUBLE_EQ(report["finalBalance"].get<double>(),
                     report["startBalance"].get<double>() - report["stakes"].get<double>() + Sum(report["credits"]));
    EXPECT_GT(lines.size(), report["spins"].get<size_t>()) << "the spin whose save failed was played";
  }
}

// A store damaged past what the game can walk or carry: nested 100,000 deep as a value and
// inside the spin records' text (each crashed every start), and a text of 2 MB (every save
// wrote it again). The game starts, sets the values aside, and its saves stay small.
TEST_F(HeadlessRunnerTest, AStoreTooDeepOrTooLargeStartsAndSavesSmall) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  test::WriteFile(dir / "settings.json", "{\"mm\": \"5000000000\", \"deep\": " + deep + ", \"spinHistory\": \"" + deep +
                                             "\", \"junk\": \"" + std::string(2 << 20, 'x') + "\"}");
  HeadlessOptions o = Options("Game", 5, 3);
  size_t largest = 0;
  o.storeWriter = [&largest](const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    largest = std::max(largest, bytes.size());
    return WriteFileDurably(file, bytes, error);
  };
  testing::internal::CaptureStderr();
  const auto [report, lines] = Run(o);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(report["spins"], 5);
  EXPECT_EQ(report["startBalance"], 5000000000);
  EXPECT_LT(largest, kMaxValueBytes);                                              // the 2 MB text was never written
  EXPECT_LT(std::filesystem::file_size(dir / "settings.json"), size_t{64} << 10);  // nor the deep records
  Settings stored(dir / "settings.json");
  EXPECT_FALSE(stored.HasKey("deep"));
  EXPECT_FALSE(stored.HasKey("junk"));
  const Json history = Json::parse(stored.GetString("spinHistory"));
  ASSERT_TRUE(history.is_array());
  EXPECT_EQ(history.size(), 5u);
}

}  // namespace
}  // namespace slots
