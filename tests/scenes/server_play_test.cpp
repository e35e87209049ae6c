// The machine in server play, through the headless runner against a server on loopback that
// holds the money: it learns so from the first answer, presses every spin there and presents
// the answers; its own store's money is left alone, and an edited one changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/widgets.h"
#include "rules/machine_data.h"
#include "scenes/headless_runner.h"
#include "scenes/lobby_scene.h"
#include "server/game_server.h"
#include "support/poll.h"
#include "support/temp_dir.h"

extern char** environ;

namespace slots {
namespace {

using Json = nlohmann::json;

std::filesystem::path Machines() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets" / "machines";
}

class MachineServerPlayTest : public testing::Test {
 protected:
  void SetUp() override {
    GameServerDef def;
    def.database = dir / "server.db";
    def.service.serverPlay = true;
    for (const char* scene : {"Game", "Game2", "Game3"}) {
      const MachineData data = LoadMachineData(Machines() / (std::string(scene) + ".json"));
      def.service.playRules[data.gameID] = MachineRulesOf(data);
    }
    def.service.playSeed = [this] { return 0x2545f4914f6cdd1dull * ++seeds; };
    def.web.newConnectionsPerSecondPerAddress = 0;
    server = std::make_unique<GameServer>(def);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }

  HeadlessResult Run(const std::string& scene, int64_t spins, uint64_t seed = 11, const std::string& gamble = "none") {
    HeadlessOptions o;
    o.gamble = gamble;
    o.scene = scene;
    o.spins = spins;
    o.seed = seed;
    o.dataDir = dir / "player";
    o.lines = 1;
    o.server = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
    return RunHeadless(o);
  }

  // The server's figures of the player's device: as a start asks them ("state", which tells the
  // last spin once), or only looked at ("figures").
  Json ServerState(const std::string& machine, const std::string& op = "state") {
    std::ifstream file(dir / "player" / "settings.json");
    const Json settings = Json::parse(file);
    std::ifstream idFile(dir / "player" / "device_id");
    std::string device;
    idFile >> device;
    auto r = WebRequest::PostForm("http://127.0.0.1:" + std::to_string(server->port()) + std::string(kPlayPath),
                                  {{"op", op},
                                   {"machine", machine},
                                   {"device", device},
                                   {"secret", settings.value("deviceSecret", std::string())}});
    EXPECT_TRUE(test::PollUntil([&] { return r->isDone(); }));
    EXPECT_EQ(r->responseCode(), 200) << r->text();
    return Json::parse(r->text(), nullptr, false);
  }

  test::TempDir dir;
  uint64_t seeds = 0;
  std::unique_ptr<GameServer> server;
};

TEST_F(MachineServerPlayTest, EverySpinAndChestIsTheServersAndTheLedgerIsItsAnswers) {
  // Long enough for free spins, fortune wheels and their treasure picks, chest by chest.
  const HeadlessResult first = Run("Game2", 400, 5);
  ASSERT_TRUE(first.ok) << first.error;
  const Json& report = first.report;
  EXPECT_TRUE(report["serverPlay"].get<bool>());
  EXPECT_EQ(report["spins"].get<int>(), 400);
  EXPECT_GT(report["freeSpinsPlayed"].get<int>(), 0);
  EXPECT_GT(report["credits"]["wheel"].get<double>(), 0);
  EXPECT_GT(report["credits"]["pick"].get<double>(), 0);
  EXPECT_TRUE(report["stoppedBy"].is_null()) << report["stoppedBy"];
  double credits = 0;
  for (const auto& [kind, amount] : report["credits"].items()) credits += amount.get<double>();
  EXPECT_DOUBLE_EQ(report["startBalance"].get<double>() - report["stakes"].get<double>() + credits,
                   report["finalBalance"].get<double>());
  const Json held = ServerState("game2");
  EXPECT_EQ(held["balance"].get<double>(), report["finalBalance"].get<double>());
  EXPECT_EQ(held["totalSpin"].get<int>(), 400);  // free spins count as spins
  EXPECT_TRUE(held["pick"].is_null()) << "every pick played to its end";
  // The data folder's money is not where the money is: left as it was.
  EXPECT_EQ(report["storedMm"].get<double>(), 6000000);
}

TEST_F(MachineServerPlayTest, TheRiskGameIsPlayedOnTheServerDealByDeal) {
  const HeadlessResult run = Run("Game", 60, 7, "red");
  ASSERT_TRUE(run.ok) << run.error;
  const Json& report = run.report;
  EXPECT_TRUE(report["stoppedBy"].is_null()) << report["stoppedBy"];
  EXPECT_NE(report["credits"]["risk"].get<double>(), 0) << "a gamble after a paid win";
  double credits = 0;
  for (const auto& [kind, amount] : report["credits"].items()) credits += amount.get<double>();
  EXPECT_DOUBLE_EQ(report["startBalance"].get<double>() - report["stakes"].get<double>() + credits,
                   report["finalBalance"].get<double>());
  EXPECT_EQ(ServerState("game")["balance"].get<double>(), report["finalBalance"].get<double>());
}

// The real game killed (SIGKILL) in the middle of automatic play: the server holds every
// spin it committed; the next start hears the last one told once and plays on from the
// server's figures. Nothing is lost or made.
TEST_F(MachineServerPlayTest, AGameKilledMidSpinStartsAgainOnTheServersCommittedSpins) {
  const std::filesystem::path player = dir / "player";
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  std::vector<std::string> args = {std::string(SLOTS_TEST_BINARY_DIR) + "/app/slots/slots",
                                   "--headless",
                                   "--scene",
                                   "Game",
                                   "--spins",
                                   "100000",
                                   "--lines",
                                   "1",
                                   "--seed",
                                   "3",
                                   "--data-dir",
                                   player.string(),
                                   "--server",
                                   url};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Killed once it has played a few spins, while it goes on playing.
  ASSERT_TRUE(test::PollUntil([&] {
    return std::filesystem::exists(player / "settings.json") &&
           Json::parse(std::ifstream(player / "settings.json"), nullptr, false).contains("deviceSecret") &&
           ServerState("game", "figures").value("totalSpin", 0) >= 5;
  }));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);

  const Json held = ServerState("game");  // as the next start asks it
  EXPECT_FALSE(held["notice"].get<std::string>().empty()) << "the last spin is told at the next start";
  EXPECT_TRUE(ServerState("game")["notice"].get<std::string>().empty()) << "and only once";
  const HeadlessResult again = Run("Game", 5);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.report["startBalance"].get<double>(), held["balance"].get<double>());
  const Json after = ServerState("game");
  EXPECT_EQ(after["balance"].get<double>(), again.report["finalBalance"].get<double>());
  EXPECT_EQ(after["totalSpin"].get<int>(), held["totalSpin"].get<int>() + 5);
}

TEST_F(MachineServerPlayTest, AnEditedStoreBalanceChangesNothingTheServerHoldsOrShows) {
  ASSERT_TRUE(Run("Game2", 5).ok);
  const double held = ServerState("game2")["balance"].get<double>();
  {
    const std::filesystem::path file = dir / "player" / "settings.json";
    std::ifstream in(file);
    Json settings = Json::parse(in);
    in.close();
    settings["mm"] = "999999999999";
    std::ofstream(file) << settings.dump();
  }
  const HeadlessResult again = Run("Game2", 0);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.report["startBalance"].get<double>(), held);
  EXPECT_EQ(again.report["finalBalance"].get<double>(), held);
  EXPECT_EQ(ServerState("game2")["balance"].get<double>(), held);
}

// The screenshot mode plays its spins through the spin button as a player would: against a
// server that holds the money, each of them is the server's.
TEST_F(MachineServerPlayTest, TheScreenshotModePlaysItsSpinsOnTheServer) {
  const std::filesystem::path player = dir / "player";
  std::filesystem::create_directories(player);
  std::ofstream(player / "settings.json")
      << Json{{"serverUrl", "http://127.0.0.1:" + std::to_string(server->port()) + "/"}}.dump();
  const std::string command = std::string(SLOTS_TEST_BINARY_DIR) + "/app/slots/slots --screenshot '" +
                              (dir / "shot.png").string() + "' --scene Game --spins 3 --seed 4 --data-dir '" +
                              player.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));
  const Json held = ServerState("game");
  EXPECT_EQ(held["totalSpin"].get<int>(), 3);
  std::ifstream file(player / "settings.json");
  const Json settings = Json::parse(file);
  // The folder's own figure stays the start balance the machine stored when it opened.
  EXPECT_EQ(settings.value("mm", std::string("6000000")), "6000000") << "the balance is the server's";
}

// The lobby of a game that plays on a server holding the money shows the server's balance,
// not the data folder's.
TEST_F(MachineServerPlayTest, TheLobbyShowsTheBalanceTheServerHolds) {
  ASSERT_TRUE(Run("Game", 5).ok);  // leaves the process on the player's folder
  const double held = ServerState("game")["balance"].get<double>();
  ASSERT_NE(held, 6000000);
  Engine engine;
  RegisterLobbyScene(engine);
  engine.LoadScene("Lobby");
  const ObjectRef balance = engine.scene().FindObject("Balance");
  ASSERT_TRUE(balance);
  const Ref<Text> label = balance->GetComponentInChildren<Text>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "6,000,000") << "the folder's own figure until the answer";
  EXPECT_TRUE(test::PollUntil([&] {
    engine.Step();
    return label->text == FormatNumber(held);
  })) << label->text;
}

}  // namespace
}  // namespace slots
