// Server play on loopback: the server holds each device's wallet and decides every press with
// the machines' own rules. The same presses played on a local session, seeded the same way,
// give the same spins, money and recall records; forged figures, claims, another device's
// secret and a lost answer change nothing they should not; a server stopped and started again
// answers a press it committed with the same outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "base/random.h"
#include "platform/http.h"
#include "postgres/postgres_store.h"
#include "rules/machine_data.h"
#include "rules/pay_data.h"
#include "rules/poker_rules.h"
#include "rules/spin.h"
#include "rules/top_up.h"
#include "server/game_server.h"
#include "server/sqlite_store.h"
#include "server_process.h"
#include "session/server_play.h"
#include "session/session.h"
#include "session/store_keys.h"
#include "support/pg_cluster.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using Json = nlohmann::json;
using Fields = WebRequest::Fields;

constexpr int64_t kNow = 1'800'000'000;  // the server's clock in these tests: it stands still

std::filesystem::path MachineFile(const std::string& scene) {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets" / "machines" /
         (scene + ".json");
}

const std::map<std::string, MachineRules>& Rules() {
  static const std::map<std::string, MachineRules> rules = [] {
    std::map<std::string, MachineRules> out;
    for (const char* scene : {"Game", "Game2", "Game3"}) {
      const MachineData data = LoadMachineData(MachineFile(scene));
      out[data.gameID] = MachineRulesOf(data);
    }
    return out;
  }();
  return rules;
}

// The seeds of the spins, in order: the server's and the local session's alike.
uint64_t SeedNumber(uint64_t i) { return 0x9e3779b97f4a7c15ull * (i + 1); }

struct Reply {
  long status = 0;
  std::string body;
  std::string secret;
  std::string serverPlay;
  Json json() const { return Json::parse(body, nullptr, false); }
};

// The store a test runs on: "sqlite" or "postgres" (a database of a throw-away cluster; a
// test fails, never skips, when none can be started).
class ServerPlayTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      test::PgCluster& cluster = test::SharedPgCluster();
      ASSERT_TRUE(cluster.ok()) << cluster.error();
      database = cluster.NewDatabase();
      ASSERT_FALSE(database.empty()) << cluster.error();
    } else {
      database = (dir / "game.db").string();
    }
    Start();
  }

  std::unique_ptr<Store> OpenStore() {
    std::string error;
    std::unique_ptr<Store> store;
    if (GetParam() == "postgres") {
      store = PostgresStore::Open(database, &error);
    } else {
      store = SqliteStore::Open(database, &error);
    }
    EXPECT_TRUE(store) << error;
    return store;
  }

  void Start() {
    GameServerDef def;
    def.database = database;
    def.openSharedStore = PostgresStore::Open;
    def.service.avatarDir = dir / "avatars";
    def.service.serverPlay = true;
    def.service.playRules = Rules();
    def.service.clock = [] { return kNow; };
    def.service.playSeed = [this] {
      if (!scripted.empty()) {
        const uint64_t seed = scripted.front();
        scripted.erase(scripted.begin());
        return seed;
      }
      return SeedNumber(seeds++);
    };
    def.web.newConnectionsPerSecondPerAddress = 0;
    server = std::make_unique<GameServer>(def);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }
  void Restart() {
    server->Stop();
    Start();
  }

  Reply Post(std::string_view path, const Fields& fields) {
    auto r = WebRequest::PostForm("http://127.0.0.1:" + std::to_string(server->port()) + std::string(path), fields);
    EXPECT_TRUE(test::PollUntil([&] { return r->isDone(); }));
    return {r->responseCode(), r->text(), r->responseHeader("X-Device-Secret"), r->responseHeader("X-Server-Play")};
  }

  struct Player {
    std::string device;
    std::string secret;
  };
  Reply Press(Player& p, const std::string& op, const std::string& press, const std::string& machine = "game",
              int bet = 3, int lines = 9) {
    Fields f = {{"op", op},       {"machine", machine},         {"device", p.device},
                {"press", press}, {"bet", std::to_string(bet)}, {"lines", std::to_string(lines)}};
    if (!p.secret.empty()) f.push_back({"secret", p.secret});
    Reply r = Post(kPlayPath, f);
    if (!r.secret.empty()) p.secret = r.secret;
    return r;
  }

  test::TempDir dir;
  std::string database;
  uint64_t seeds = 0;
  std::vector<uint64_t> scripted;  // seeds to hand out first
  std::unique_ptr<GameServer> server;
};

INSTANTIATE_TEST_SUITE_P(Stores, ServerPlayTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

// The local session of the same player: a wallet of its own, each spin seeded as the server's.
struct LocalPlay {
  Wallet store;
  Random random;
  Session session{store, random};
  uint64_t spins = 0;

  explicit LocalPlay(const std::string& machine) {
    session.machine = machine;
    session.clock = [] { return kNow; };
    session.calendarDay = [](int64_t s) { return s / 86400; };
    session.device = [] { return std::string("agree"); };
    session.SetRules(Rules().at(machine));
    session.Load();
    session.Resume();
  }
  SpinRecord Spin(int bet, int lines, float booster) {
    random.Seed(SeedNumber(spins++), kPlaySpinStream);
    return session.Press(bet, lines, booster);
  }
};

TEST_P(ServerPlayTest, SpinsMoneyAndRecallRecordsAgreeWithLocalPlayOnEveryMachine) {
  int freeSpins = 0, chestsOpened = 0, wheels = 0;
  for (const std::string machine : {"game", "game2", "game3"}) {
    SCOPED_TRACE(machine);
    Player p{"agree-" + machine, ""};
    LocalPlay local(machine);
    local.spins = seeds;  // the server's seeds go on from the last machine's
    ASSERT_EQ(Press(p, "state", "").status, 200);
    int chests = 0;
    for (int i = 0; i < 120; ++i) {
      const int bet = i % 2, lines = 1 + i % 9;
      const Reply r = Press(p, "spin", "s" + std::to_string(i), machine, bet, lines);
      if (!CanSpin(local.session.SpinStateFor(bet, lines, 0))) {
        EXPECT_EQ(r.status, 409) << "broke on both sides";
        break;
      }
      ASSERT_EQ(r.status, 200) << r.body;
      const Json answer = r.json();
      // The booster's time as the server counted it (its clock stands still between presses).
      const SpinRecord mine = local.Spin(bet, lines, answer["from"]["booster"].get<float>());
      ASSERT_TRUE(mine.committed);
      std::vector<int32_t> window(mine.outcome.eval.window.begin(), mine.outcome.eval.window.end());
      EXPECT_EQ(answer["window"].get<std::vector<int32_t>>(), window) << "spin " << i;
      EXPECT_EQ(answer["balance"].get<double>(), local.session.state().balance) << "spin " << i;
      EXPECT_EQ(answer["series"]["left"].get<int>(), local.session.state().series.left);
      freeSpins += mine.outcome.eval.freeSpin;
      wheels += mine.outcome.eval.wheelOpens;

      // The game presents the spin by deciding it again from the answer's seed and state.
      const Json& from = answer["from"];
      SpinState state;
      state.balance = from["balance"].get<double>();
      state.totalSpin = from["totalSpin"].get<int32_t>();
      state.betIndex = from["bet"].get<int32_t>();
      state.lanes = from["lanes"].get<int32_t>();
      state.boosterSeconds = from["booster"].get<float>();
      state.series = {from["series"]["left"].get<int32_t>(), from["series"]["symbol"].get<int32_t>(),
                      from["series"]["bet"].get<int32_t>(), from["series"]["lanes"].get<int32_t>()};
      Random replay(std::stoull(answer["seed"].get<std::string>()), kPlaySpinStream);
      SpinOutcome shown;
      DecideSpin(Rules().at(machine), state, replay, shown);
      EXPECT_EQ(shown.after.balance, answer["balance"].get<double>() - answer["credits"]["jackpot"].get<double>());
      EXPECT_EQ(std::vector<int32_t>(shown.eval.window.begin(), shown.eval.window.end()), window);

      // A treasure pick is played chest by chest on both sides.
      while (!answer["pick"].is_null() && local.session.StoredPick().stored) {
        const Reply c = Press(p, "chest", "c" + std::to_string(chests++), machine);
        ASSERT_EQ(c.status, 200) << c.body;
        const PickRecord pick = local.session.StoredPick();
        ASSERT_FALSE(pick.rest.empty());
        EXPECT_EQ(c.json()["value"].get<int32_t>(), pick.rest.front());
        local.session.OpenChest(pick.rest.front());
        ++chestsOpened;
        if (c.json()["ended"].get<bool>()) {
          local.session.EndPick();
          break;
        }
      }
    }
    // The recall records and the experience as the server keeps them are the local ones.
    Restart();
    const Reply state = Press(p, "state", "");
    ASSERT_EQ(state.status, 200);
    EXPECT_EQ(state.json()["balance"].get<double>(), local.session.state().balance);
    EXPECT_EQ(state.json()["totalSpin"].get<int32_t>(), local.session.state().totalSpin);
    EXPECT_EQ(state.json()["experience"]["total"].get<int32_t>(), ReadExperience(local.store).total);
  }
  // The run went through the bonus games it is meant to compare.
  EXPECT_GT(freeSpins, 0);
  EXPECT_GT(wheels, 0);
  EXPECT_GT(chestsOpened, 0);
}

TEST_P(ServerPlayTest, WalletsKeepTheLocalRecallRecordsByteForByte) {
  Player p{"records", ""};
  LocalPlay local("game");
  Press(p, "state", "");
  for (int i = 0; i < 12; ++i) {
    const Reply r = Press(p, "spin", "r" + std::to_string(i));
    ASSERT_EQ(r.status, 200) << r.body;
    local.Spin(3, 9, r.json()["from"]["booster"].get<float>());
  }
  server->Stop();
  StoreSnapshot snapshot;
  std::string error;
  auto store = OpenStore();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->Load(&snapshot, &error)) << error;
  ASSERT_EQ(snapshot.wallets.size(), 1u);
  Wallet held;
  ASSERT_TRUE(held.Read(snapshot.wallets[0].state));
  EXPECT_EQ(held.GetString(keys::kHistory), local.store.GetString(keys::kHistory));
  EXPECT_EQ(held.GetString(keys::kBalance), local.store.GetString(keys::kBalance));
  Start();
}

TEST_P(ServerPlayTest, APressAskedAgainGetsTheSameAnswerAndPlaysOnce) {
  Player p{"again", ""};
  const Reply first = Press(p, "spin", "p1");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.serverPlay, "1");
  const Reply again = Press(p, "spin", "p1");
  EXPECT_EQ(again.body, first.body);
  // Kept across a stop and a start: the answer was committed with the spin.
  Restart();
  EXPECT_EQ(Press(p, "spin", "p1").body, first.body);
  const Json state = Press(p, "state", "").json();
  EXPECT_EQ(state["totalSpin"].get<int>(), 1);
  EXPECT_EQ(state["balance"].get<double>(), first.json()["balance"].get<double>());
}

TEST_P(ServerPlayTest, AFreshDeviceStartsWithTheStartBalanceAndTheGenerousProfile) {
  Player p{"fresh", ""};
  const Json state = Press(p, "state", "").json();
  EXPECT_EQ(state["balance"].get<double>(), kStartBalance);
  EXPECT_FALSE(p.secret.empty());  // handed out with its first reply
  const Json spin = Press(p, "spin", "f1").json();
  EXPECT_EQ(spin["from"]["totalSpin"].get<int>(), 0);
}

TEST_P(ServerPlayTest, ForgedFiguresClaimsAndContributionsChangeNothing) {
  Player p{"forger", ""};
  ASSERT_EQ(Press(p, "spin", "x1").status, 200);
  const Json spun = Press(p, "state", "").json();
  const Reply pot = Post(kJackpotPath, {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}});
  // Contributions add nothing, a claim pays 0.
  const Reply added = Post(kJackpotPath, {{"name", "game"}, {"add", "90000000"}, {"isJackpot", "False"}});
  EXPECT_EQ(added.body, pot.body);
  const Reply claim = Post(kJackpotPath, {{"name", "game"},
                                          {"add", "0"},
                                          {"isJackpot", "True"},
                                          {"device", p.device},
                                          {"secret", p.secret},
                                          {"claim", "forger-1"}});
  EXPECT_EQ(claim.status, 200);
  EXPECT_EQ(claim.body, "0");
  EXPECT_EQ(Post(kJackpotPath, {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}}).body, pot.body);
  // A ranking post's figures are ignored: the server's own records stand.
  const Reply rank = Post(kControlPath, {{"type", "getrank"},
                                         {"game", "game"},
                                         {"name", "Forger"},
                                         {"device", p.device},
                                         {"secret", p.secret},
                                         {"exp", "9223372036854775807"},
                                         {"level", "2147483647"},
                                         {"credit", "1e308"},
                                         {"avatar", "-1"}});
  ASSERT_EQ(rank.status, 200) << rank.body;
  const Json own = rank.json()["Items"].back();
  EXPECT_EQ(own["Level"].get<int>(), spun["experience"]["level"].get<int>());
  EXPECT_EQ(own["EXP"].get<std::string>(), std::to_string(spun["experience"]["total"].get<int>()));
  EXPECT_EQ(own["Credit"].get<std::string>(), FormatShortest(spun["balance"].get<double>()));
  EXPECT_EQ(own["Name"].get<std::string>(), "Forger");  // names stay the player's
}

TEST_P(ServerPlayTest, APressWithAnotherDevicesSecretIsRefusedAndChangesNeitherWallet) {
  Player a{"device-a", ""}, b{"device-b", ""};
  ASSERT_EQ(Press(a, "spin", "a1").status, 200);
  ASSERT_EQ(Press(b, "spin", "b1").status, 200);
  const Json aBefore = Press(a, "state", "").json(), bBefore = Press(b, "state", "").json();
  Player forged{b.device, a.secret};
  EXPECT_EQ(Press(forged, "spin", "b2").status, 403);
  Player bare{b.device, ""};
  EXPECT_EQ(Press(bare, "spin", "b3").status, 403);
  EXPECT_EQ(Press(a, "state", "").json()["balance"], aBefore["balance"]);
  EXPECT_EQ(Press(b, "state", "").json()["balance"], bBefore["balance"]);
  EXPECT_EQ(Press(b, "state", "").json()["totalSpin"], bBefore["totalSpin"]);
}

TEST_P(ServerPlayTest, ThePotGrowsByATenthOfTheTotalBetOfEachSpinTheServerDecided) {
  Player p{"pot", ""};
  auto pot = [&] {
    return std::stoll(Post(kJackpotPath, {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}}).body);
  };
  const int64_t before = pot();
  int64_t bets = 0;
  for (int i = 0; i < 5; ++i) {
    const Json spin = Press(p, "spin", "g" + std::to_string(i), "game", i, 9).json();
    ASSERT_TRUE(spin.is_object());
    // Free spins feed the pot too, at the series' stake.
    const Json& from = spin["from"];
    const int rung = from["series"]["left"].get<int>() > 0 ? from["series"]["bet"].get<int>() : from["bet"].get<int>();
    const int lanes =
        from["series"]["left"].get<int>() > 0 ? from["series"]["lanes"].get<int>() : from["lanes"].get<int>();
    bets += static_cast<int64_t>(PayData::betline[static_cast<size_t>(rung)]) * lanes / 10;
    EXPECT_EQ(spin["pot"].get<int64_t>(), before + bets);
  }
  EXPECT_EQ(pot(), before + bets);
}

TEST_P(ServerPlayTest, ASpinThatLandsTheJackpotsLineTakesThePotInItsOwnSave) {
  // A seed found once: the first spin of a fresh player on "game", at rung 0 on nine lines,
  // lands a line of five wilds.
  scripted = {566};
  Player p{"lucky", ""};
  auto pot = [&] {
    return std::stoll(Post(kJackpotPath, {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}}).body);
  };
  const int64_t before = pot();
  const Reply r = Press(p, "spin", "j1", "game", 0, 9);
  ASSERT_EQ(r.status, 200) << r.body;
  const Json spin = r.json();
  const int64_t contribution = static_cast<int64_t>(PayData::betline[0]) * 9 / 10;
  ASSERT_GT(spin["credits"]["jackpot"].get<double>(), 0) << "the seed no longer lands the line: " << r.body;
  EXPECT_EQ(spin["credits"]["jackpot"].get<double>(), static_cast<double>(before + contribution));
  EXPECT_EQ(spin["pot"].get<int64_t>(), kDefaultJackpotSeed);
  EXPECT_EQ(pot(), kDefaultJackpotSeed);
  const Json& c = spin["credits"];
  EXPECT_EQ(spin["balance"].get<double>(), kStartBalance - spin["stake"].get<double>() + c["line"].get<double>() +
                                               c["scatter"].get<double>() + c["wheel"].get<double>() +
                                               c["jackpot"].get<double>());
  // Kept with the spin: the claim it made is answered, nothing waits.
  Restart();
  EXPECT_EQ(Press(p, "state", "").json()["balance"], spin["balance"]);
}

TEST_P(ServerPlayTest, TheRiskGameGamblesTheLastSpinsWinDealByDealOnce) {
  Player p{"gambler", ""};
  EXPECT_EQ(Press(p, "risk", "r0").status, 409) << "no spin yet";
  // Spins until one pays on its own (no wheel, no free spins): its win is what is gambled.
  Json spin;
  for (int i = 0; i < 200; ++i) {
    spin = Press(p, "spin", "s" + std::to_string(i), "game", 0, 9).json();
    const Json& c = spin["credits"];
    if (spin["stake"].get<double>() > 0 && c["wheel"].get<double>() == 0 && spin["series"]["left"].get<int>() == 0 &&
        c["line"].get<double>() + c["scatter"].get<double>() > 0)
      break;
  }
  const double win = spin["credits"]["line"].get<double>() + spin["credits"]["scatter"].get<double>();
  ASSERT_GT(win, 0);
  double balance = spin["balance"].get<double>();
  RiskState state{win, 0, 0};
  // Deals until the game closes or three bets have won; each as the rules decide it from its seed.
  for (int deal = 0; deal < 3; ++deal) {
    scripted = {SeedNumber(1000 + deal)};
    auto fields = [&](const std::string& id) {
      return Fields{{"op", "risk"},       {"machine", "game"}, {"device", p.device},
                    {"secret", p.secret}, {"press", id},       {"choice", "red"}};
    };
    const Reply r = Post(kPlayPath, fields("d" + std::to_string(deal)));
    ASSERT_EQ(r.status, 200) << r.body;
    const Json answer = r.json();
    Random random(SeedNumber(1000 + deal), kPlaySpinStream);
    const std::vector<PokerType> deck = StandardDeck();
    const RiskDeal expected = DecideRiskDeal(state, "red", deck, random);
    EXPECT_EQ(answer["card"].get<int>(), expected.card);
    EXPECT_EQ(answer["balanceChange"].get<double>(), expected.balanceChange);
    balance += expected.balanceChange;
    EXPECT_EQ(answer["balance"].get<double>(), balance);
    state = expected.after;
    if (expected.closes) break;
  }
  if (state.lastWin > 0) {
    const Reply collected = Press(p, "collect", "c1");
    ASSERT_EQ(collected.status, 200) << collected.body;
    EXPECT_EQ(collected.json()["balance"].get<double>(), balance + state.lastWin);
  }
  // Once a game has ended, that spin's win is gambled no more.
  const Reply again = Post(kPlayPath, {{"op", "risk"},
                                       {"machine", "game"},
                                       {"device", p.device},
                                       {"secret", p.secret},
                                       {"press", "d9"},
                                       {"choice", "black"}});
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_EQ(Press(p, "collect", "c2").status, 409);
}

TEST_P(ServerPlayTest, BadPressesAreRefusedWithTheirReason) {
  Player p{"bad", ""};
  struct Case {
    Fields fields;
    long status;
  };
  ASSERT_EQ(Press(p, "state", "").status, 200);
  const std::vector<Case> cases = {
      {{{"op", "fly"}, {"machine", "game"}, {"device", p.device}, {"secret", p.secret}, {"press", "1"}}, 400},
      {{{"op", "spin"}, {"machine", "nope"}, {"device", p.device}, {"secret", p.secret}, {"press", "1"}}, 400},
      {{{"op", "spin"}, {"machine", "game"}, {"device", p.device}, {"secret", p.secret}}, 400},
      {{{"op", "spin"}, {"machine", "game"}, {"device", p.device}, {"secret", p.secret}, {"press", "1"}, {"bet", "11"}},
       400},
      {{{"op", "spin"},
        {"machine", "game"},
        {"device", p.device},
        {"secret", p.secret},
        {"press", "1"},
        {"lines", "0"}},
       400},
      {{{"op", "chest"}, {"machine", "game"}, {"device", p.device}, {"secret", p.secret}, {"press", "2"}}, 409},
  };
  for (const Case& c : cases) EXPECT_EQ(Post(kPlayPath, c.fields).status, c.status) << c.fields[0].second;
  EXPECT_EQ(Press(p, "state", "").json()["totalSpin"].get<int>(), 0);
}

TEST_P(ServerPlayTest, TopUpAndDailyRewardArePaidByTheServerOnce) {
  Player p{"daily", ""};
  const Reply daily = Press(p, "daily", "d1");
  ASSERT_EQ(daily.status, 200);
  EXPECT_TRUE(daily.json()["paid"].get<bool>());
  EXPECT_EQ(daily.json()["balance"].get<double>(), kStartBalance + kDailyPrizes[0]);
  EXPECT_FALSE(Press(p, "daily", "d2").json()["paid"].get<bool>());  // once a day
  // Not broke: no top-up.
  const Reply topUp = Press(p, "topUp", "t1");
  EXPECT_FALSE(topUp.json()["taken"].get<bool>());
  EXPECT_EQ(topUp.json()["balance"].get<double>(), kStartBalance + kDailyPrizes[0]);
}

// The real program, killed (SIGKILL) while presses are in flight and started again on its
// database: each press asked again until it is answered, so every answer chains on from the
// last one, and the count of spins is the count of presses. Nothing is lost or made.
TEST(ServerPlayProcessTest, AKilledServerAnswersTheCommittedSpinOrPlaysItOnceWhenAskedAgain) {
  test::TempDir dir;
  const std::string db = (dir / "game.db").string();
  const std::vector<std::string> options = {"--server-play", "--machine-files",
                                            MachineFile("Game").parent_path().string(), "--test-play-seed", "7"};
  auto server = std::make_unique<test::ServerProcess>(db, options);
  ASSERT_NE(server->port(), 0);
  std::string secret;
  auto press = [&](const std::string& op, const std::string& id) {
    Fields f = {{"op", op}, {"machine", "game"}, {"device", "killed"}, {"press", id}, {"bet", "0"}, {"lines", "1"}};
    if (!secret.empty()) f.push_back({"secret", secret});
    return WebRequest::PostForm("http://127.0.0.1:" + std::to_string(server->port()) + kPlayPath.data(), f);
  };
  double balance = kStartBalance;
  constexpr int kPresses = 24;
  for (int i = 0; i < kPresses; ++i) {
    const std::string id = "k" + std::to_string(i);
    auto request = press("spin", id);
    if (i % 3 == 1) {
      // Killed while the press is on its way, or just after it was decided.
      std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
      server->Kill();
      server = std::make_unique<test::ServerProcess>(db, options);
      ASSERT_NE(server->port(), 0);
    }
    ASSERT_TRUE(test::PollUntil([&] { return request->isDone(); }));
    for (int attempt = 0; request->responseCode() != 200; ++attempt) {
      ASSERT_LT(attempt, 20) << request->responseCode() << " " << request->text();
      request = press("spin", id);  // the same press again until it is answered
      ASSERT_TRUE(test::PollUntil([&] { return request->isDone(); }));
    }
    if (secret.empty()) secret = request->responseHeader("X-Device-Secret");
    const Json answer = Json::parse(request->text());
    EXPECT_EQ(answer["from"]["balance"].get<double>(), balance) << "press " << i;
    EXPECT_EQ(answer["from"]["totalSpin"].get<int>(), i) << "press " << i;
    balance = answer["balance"].get<double>();
  }
  auto state = press("state", "");
  ASSERT_TRUE(test::PollUntil([&] { return state->isDone(); }));
  const Json held = Json::parse(state->text());
  EXPECT_EQ(held["totalSpin"].get<int>(), kPresses);
  EXPECT_EQ(held["balance"].get<double>(), balance);
}

}  // namespace
}  // namespace slots
