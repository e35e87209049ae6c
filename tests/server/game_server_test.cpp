// The game server on loopback, spoken to by the game's own HTTP client as an honest and as a
// hostile player would: the jackpot's conformance (amounts, malformed forms), device secrets,
// claims, rankings and avatars, each against the real server with its SQLite file and again
// with a PostgreSQL database of a throw-away cluster (the store that several processes share).
#include "server/game_server.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/http.h"
#include "postgres/postgres_store.h"
#include "server/sqlite_store.h"
#include "support/pg_cluster.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using Fields = WebRequest::Fields;

struct Reply {
  long status = 0;
  std::string body;
  std::string secret;  // the X-Device-Secret header, "" when absent
};

// One player: a device identifier and the secret the server gave it.
struct Player {
  std::string device;
  std::string secret;
};

// The store a parameterised test runs on: "sqlite" or "postgres". A PostgreSQL test fails,
// never skips, when no cluster can be started.
std::string DatabaseFor(const std::string& store, const test::TempDir& dir) {
  if (store != "postgres") return (dir / "game.db").string();
  test::PgCluster& cluster = test::SharedPgCluster();
  EXPECT_TRUE(cluster.ok()) << cluster.error();
  const std::string address = cluster.NewDatabase();
  EXPECT_FALSE(address.empty()) << cluster.error();
  return address;
}

std::string StoreName(const testing::TestParamInfo<std::string>& store) { return store.param; }

// A store on a new database of the shared throw-away cluster; null, with the test failed,
// when there is none.
std::unique_ptr<PostgresStore> NewPostgresStore() {
  test::PgCluster& cluster = test::SharedPgCluster();
  EXPECT_TRUE(cluster.ok()) << cluster.error();
  if (!cluster.ok()) return nullptr;
  std::string error;
  auto store = PostgresStore::Open(cluster.NewDatabase(), &error);
  EXPECT_TRUE(store) << error;
  return store;
}

class GameServerTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database = DatabaseFor(GetParam(), dir);
    ASSERT_FALSE(database.empty());
    StartServer();
  }

  void StartServer() {
    GameServerDef def;
    def.database = database;
    def.openSharedStore = PostgresStore::Open;
    def.service.avatarDir = dir / "avatars";
    def.service.leaders = leaders;
    def.service.avatarLimits = limits;
    def.service.newDevicesPerAddressHour = newDevicesPerAddressHour;
    // Some tests send waves of requests at once, more new connections a second than one
    // player's game opens: the per-address limits have tests of their own.
    def.web.newConnectionsPerSecondPerAddress = 0;
    server = std::make_unique<GameServer>(def);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }
  void Restart() {
    server->Stop();
    StartServer();
  }

  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + std::string(path);
  }

  static Reply Wait(const std::shared_ptr<WebRequest>& r) {
    EXPECT_TRUE(test::PollUntil([&] { return r->isDone(); })) << "request never finished";
    // A refusal is a failure for the client: its body is dropped, its status and headers kept.
    return {r->responseCode(), r->text(), r->responseHeader("X-Device-Secret")};
  }
  Reply Post(std::string_view path, const Fields& fields) { return Wait(WebRequest::PostForm(Url(path), fields)); }

  // The jackpot form, then the device's fields when it has a device.
  Fields JackpotForm(std::string_view machine, std::string_view add, bool claim, const Player* p = nullptr,
                     std::string_view claimId = "") {
    Fields f = {{"name", std::string(machine)}, {"add", std::string(add)}, {"isJackpot", claim ? "True" : "False"}};
    if (p) {
      f.push_back({"device", p->device});
      if (!p->secret.empty()) f.push_back({"secret", p->secret});
    }
    if (!claimId.empty()) f.push_back({"claim", std::string(claimId)});
    return f;
  }
  Reply Contribute(std::string_view machine, std::string_view add, Player* p = nullptr) {
    Reply r = Post(kJackpotPath, JackpotForm(machine, add, false, p));
    if (p && p->secret.empty()) p->secret = r.secret;
    return r;
  }
  Reply Claim(std::string_view machine, const Player& p, std::string_view claimId) {
    return Post(kJackpotPath, JackpotForm(machine, "0", true, &p, claimId));
  }
  std::string Amount(std::string_view machine) { return Contribute(machine, "0").body; }

  // A player the server knows, with its secret.
  Player NewPlayer(const std::string& device) {
    Player p{device, ""};
    EXPECT_EQ(Contribute("game", "0", &p).status, 200);
    EXPECT_EQ(p.secret.size(), 64u);
    return p;
  }

  Fields RecordForm(std::string_view type, const Player& p, std::string_view name, std::string_view exp,
                    std::string_view avatar = "-1", std::string_view game = "game") {
    Fields f = {{"type", std::string(type)}, {"game", std::string(game)},    {"name", std::string(name)},
                {"device", p.device},        {"exp", std::string(exp)},      {"level", "3"},
                {"credit", "6000000"},       {"avatar", std::string(avatar)}};
    if (!p.secret.empty()) f.push_back({"secret", p.secret});
    return f;
  }

  test::TempDir dir;
  std::string database;
  size_t leaders = 50;
  AvatarLimits limits;
  size_t newDevicesPerAddressHour = 20;
  std::unique_ptr<GameServer> server;
};

// --- jackpot: today's behaviour, kept ----------------------------------------------------------

TEST_P(GameServerTest, ContributionsAddUpFromTheSeedPerMachineAndSurviveARestart) {
  EXPECT_EQ(Amount("game"), "5000000");
  const Reply r = Contribute("game", "45000");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "5045000");
  EXPECT_EQ(r.secret, "") << "no device, no secret";
  EXPECT_EQ(Contribute("game", "45000").body, "5090000");
  EXPECT_EQ(Contribute("game3", "200").body, "5000200");
  EXPECT_EQ(Amount("game2"), "5000000");
  Restart();
  EXPECT_EQ(Amount("game"), "5090000");
  EXPECT_EQ(Amount("game3"), "5000200");
}

TEST_P(GameServerTest, RequestsInFlightTogetherAreAllCounted) {
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < 40; ++i)
    requests.push_back(WebRequest::PostForm(Url(kJackpotPath), JackpotForm("game", "1", false)));
  for (auto& r : requests) EXPECT_EQ(Wait(r).status, 200);
  EXPECT_EQ(Amount("game"), "5000040");
}

TEST_P(GameServerTest, BadJackpotFormsAreRefusedAndChangeNothing) {
  Contribute("game", "1000");
  struct Case {
    const char* what;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"negative add", {{"name", "game"}, {"add", "-5"}, {"isJackpot", "False"}}},
      {"word add", {{"name", "game"}, {"add", "abc"}, {"isJackpot", "False"}}},
      {"fraction add", {{"name", "game"}, {"add", "1.5"}, {"isJackpot", "False"}}},
      {"empty add", {{"name", "game"}, {"add", ""}, {"isJackpot", "False"}}},
      {"add past 32 bits", {{"name", "game"}, {"add", "2147483648"}, {"isJackpot", "False"}}},
      {"add past the largest stake's tenth", {{"name", "game"}, {"add", "90000001"}, {"isJackpot", "False"}}},
      {"add with sign", {{"name", "game"}, {"add", "+5"}, {"isJackpot", "False"}}},
      {"add with space", {{"name", "game"}, {"add", " 5"}, {"isJackpot", "False"}}},
      {"lowercase flag", {{"name", "game"}, {"add", "0"}, {"isJackpot", "true"}}},
      {"numeric flag", {{"name", "game"}, {"add", "0"}, {"isJackpot", "1"}}},
      {"empty name", {{"name", ""}, {"add", "1"}, {"isJackpot", "False"}}},
      {"unknown machine", {{"name", "Game4"}, {"add", "1"}, {"isJackpot", "False"}}},
      {"machine in another case", {{"name", "GAME"}, {"add", "1"}, {"isJackpot", "False"}}},
      {"sql as machine", {{"name", "game'; DROP TABLE jackpots; --"}, {"add", "1"}, {"isJackpot", "False"}}},
      {"control in name", {{"name", "game\n"}, {"add", "1"}, {"isJackpot", "False"}}},
      {"no name", {{"add", "1"}, {"isJackpot", "False"}}},
      {"no add", {{"name", "game"}, {"isJackpot", "False"}}},
      {"no flag", {{"name", "game"}, {"add", "1"}}},
      {"twice add", {{"name", "game"}, {"add", "1"}, {"add", "2"}, {"isJackpot", "False"}}},
      {"claim with bad add", {{"name", "game"}, {"add", "x"}, {"isJackpot", "True"}}},
      {"claim of an unknown machine", {{"name", "nope"}, {"add", "0"}, {"isJackpot", "True"}, {"claim", "c-1"}}},
      {"bad device", {{"name", "game"}, {"add", "1"}, {"isJackpot", "False"}, {"device", "has space"}}},
  };
  for (const Case& c : cases) {
    const Reply r = Post(kJackpotPath, c.fields);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.body, "") << c.what;
  }
  EXPECT_EQ(Amount("game"), "5001000");
  // Fields the server does not know are ignored.
  Fields extra = JackpotForm("game", "1", false);
  extra.push_back({"x", "y"});
  EXPECT_EQ(Post(kJackpotPath, extra).body, "5001001");
  EXPECT_EQ(Contribute("game", "90000000").body, "95001001") << "the largest stake's tenth is a spin";
}

TEST_P(GameServerTest, OtherMethodsPathsAndBodiesAreRefused) {
  EXPECT_EQ(Wait(WebRequest::Get(Url(kJackpotPath))).status, 405);
  EXPECT_EQ(Post("/SLOTs/PHP/other.php", {{"type", "getrank"}}).status, 404);
  EXPECT_EQ(Post("/SLOTs/PHP/jackpot.php/x", JackpotForm("game", "1", false)).status, 404);
  WebRequest::FilePart file{"f", "f.bin", "application/octet-stream", {1, 2}};
  EXPECT_EQ(Wait(WebRequest::PostMultipart(Url(kJackpotPath), JackpotForm("game", "1", false), file)).status, 415);
  EXPECT_EQ(Post(kUploadPath, {{"game", "game"}}).status, 415);
  EXPECT_EQ(Amount("game"), "5000000");
}

TEST(SqliteStore, RefusesAFileThatIsNotADatabase) {
  test::TempDir dir;
  { std::ofstream(dir / "x.db") << "this is not SQLite, just some text long enough to have a header........"; }
  std::string error;
  EXPECT_EQ(SqliteStore::Open(dir / "x.db", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(SqliteStore::Open(dir / "missing-folder" / "x.db", &error), nullptr);
}

// The game's in-process server links no PostgreSQL store: a postgresql:// address is refused
// with a reason, never taken for a SQLite file of that name.
TEST(GameServerWithoutASharedStore, RefusesAPostgresAddress) {
  test::TempDir dir;
  GameServerDef def;
  def.database = "postgresql:///slots?host=" + dir.path().string();
  GameServer server(def);
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(server.port(), 0);
}

// --- identity ------------------------------------------------------------------------------------

TEST_P(GameServerTest, ASecretIsHandedOutUntilUsedAndThenRequired) {
  Player p{"device-a", ""};
  const Reply first = Contribute("game", "10000", &p);
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(first.secret.size(), 64u);
  EXPECT_EQ(first.secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The reply was lost: without a secret the device gets the same one again.
  Player lost{"device-a", ""};
  EXPECT_EQ(Contribute("game", "10000", &lost).secret, first.secret);
  // It uses it: no secret in the reply any more, and from now on it is required.
  EXPECT_EQ(Contribute("game", "10000", &p).secret, "");
  Player without{"device-a", ""};
  const Reply refused = Contribute("game", "10000", &without);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.secret, "");
  Player wrong{"device-a", std::string(64, 'a')};
  EXPECT_EQ(Contribute("game", "10000", &wrong).status, 403);
  EXPECT_EQ(Amount("game"), "5030000") << "a refused post changes nothing";
  // Another device gets a secret of its own.
  Player other{"device-b", ""};
  Contribute("game", "0", &other);
  EXPECT_NE(other.secret, first.secret);
  EXPECT_EQ(other.secret.size(), 64u);
  // The secret survives a restart, and only its hash is stored once used.
  Restart();
  EXPECT_EQ(Contribute("game", "1", &p).status, 200);
  std::ifstream db(dir / "game.db", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(db)), {});
  EXPECT_EQ(bytes.find(first.secret), std::string::npos);
}

TEST_P(GameServerTest, AWrongSecretIsRefusedOnEveryPathAndChangesNothing) {
  Player p = NewPlayer("victim");
  ASSERT_EQ(Post(kControlPath, RecordForm("update", p, "Victim", "500")).status, 200);
  const std::string potBefore = Amount("game");
  Player thief{"victim", std::string(64, '0')};
  const std::string jpeg = SolidJpeg(8, 8, 200, 10, 10);
  WebRequest::FilePart file{"fileUpload", "victim.jpg", "application/octet-stream", {jpeg.begin(), jpeg.end()}};
  struct Case {
    const char* what;
    std::shared_ptr<WebRequest> request;
  };
  const std::vector<Case> cases = {
      {"contribution", WebRequest::PostForm(Url(kJackpotPath), JackpotForm("game", "99999", false, &thief))},
      {"claim", WebRequest::PostForm(Url(kJackpotPath), JackpotForm("game", "0", true, &thief, "t-1"))},
      {"record", WebRequest::PostForm(Url(kControlPath), RecordForm("getrank", thief, "Thief", "999999"))},
      {"upload", WebRequest::PostMultipart(Url(kUploadPath),
                                           {{"game", "game"}, {"device", "victim"}, {"secret", thief.secret}}, file)},
  };
  for (const Case& c : cases) EXPECT_EQ(Wait(c.request).status, 403) << c.what;
  EXPECT_EQ(Amount("game"), potBefore);
  Player other = NewPlayer("other");
  const auto items =
      nlohmann::json::parse(Post(kControlPath, RecordForm("getrank", other, "Other", "1")).body)["Items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["Name"], "Victim");
  EXPECT_EQ(items[0]["EXP"], "500");
  EXPECT_FALSE(std::filesystem::exists(dir / "avatars" / "game"));
}

// --- jackpot claims ------------------------------------------------------------------------------

TEST_P(GameServerTest, AClaimIsPaidOnlyToAKnownDeviceThatContributedSinceItsLastClaim) {
  Player p = NewPlayer("winner");
  Player stranger{"stranger", ""};
  const Reply unknown = Claim("game", stranger, "s-1");
  EXPECT_EQ(unknown.status, 403) << "a device that never proved itself";
  EXPECT_EQ(Post(kJackpotPath, JackpotForm("game", "0", true, nullptr, "a-1")).status, 403) << "no device";
  EXPECT_EQ(Claim("game", p, "w-0").status, 409) << "no contribution yet";
  EXPECT_EQ(Contribute("game", "4999", &p).status, 200);
  EXPECT_EQ(Claim("game", p, "w-0").status, 409) << "less than any spin contributes";

  EXPECT_EQ(Contribute("game", "45000", &p).body, "5049999");
  const Reply paid = Claim("game", p, "w-1");
  EXPECT_EQ(paid.status, 200);
  EXPECT_EQ(paid.body, "5049999");
  EXPECT_EQ(Amount("game"), "5000000");
  // The same claim again (its reply was lost): the same amount, nothing paid twice.
  Contribute("game", "45000", &p);
  EXPECT_EQ(Claim("game", p, "w-1").body, "5049999");
  EXPECT_EQ(Amount("game"), "5045000");
  Restart();
  EXPECT_EQ(Claim("game", p, "w-1").body, "5049999");
  // A new claim right after a paid one, with no spin between: refused, and kept by the game.
  EXPECT_EQ(Claim("game", p, "w-2").status, 200) << "one contribution came after w-1";
  EXPECT_EQ(Claim("game", p, "w-3").status, 409);
  EXPECT_EQ(Claim("game2", p, "w-4").status, 409) << "on any machine";
}

TEST_P(GameServerTest, ClaimsAreBoundedByTheDevicesContributions) {
  Player p = NewPlayer("cheater");
  // Contributing once before each claim passes the first rule; the bound stops it.
  int paid = 0;
  for (int i = 0; i < kFreeClaims + 3; ++i) {
    Contribute("game", "5000", &p);
    if (Claim("game", p, "c-" + std::to_string(i)).status == 200) ++paid;
  }
  EXPECT_EQ(paid, kFreeClaims);
  // Enough play earns the next one (sent 40 at a time, within the server's connections).
  for (int wave = 0; wave < kContributionsPerClaim / 40; ++wave) {
    std::vector<std::shared_ptr<WebRequest>> spins;
    for (int i = 0; i < 40; ++i)
      spins.push_back(WebRequest::PostForm(Url(kJackpotPath), JackpotForm("game", "5000", false, &p)));
    for (auto& r : spins) ASSERT_EQ(Wait(r).status, 200);
  }
  EXPECT_EQ(Claim("game", p, "c-next").status, 200);
  EXPECT_EQ(ClaimsAllowed(0), kFreeClaims);
}

INSTANTIATE_TEST_SUITE_P(Stores, GameServerTest, testing::Values("sqlite", "postgres"), StoreName);

// --- rankings ------------------------------------------------------------------------------------

class RankingTest : public GameServerTest {
 protected:
  void SetUp() override {
    leaders = 3;
    GameServerTest::SetUp();
  }
};

TEST_P(RankingTest, GetrankAnswersTheLeadersInOrderThenTheOwnRecordWithItsTrueRank) {
  // exp: a 300, b 500, c 300 (after a, so below it), d 100, e 200, me 150.
  std::vector<Player> players;
  for (const char* name : {"a", "b", "c", "d", "e"}) players.push_back(NewPlayer(std::string("device-") + name));
  const char* exps[] = {"300", "500", "300", "100", "200"};
  for (size_t i = 0; i < players.size(); ++i) {
    ASSERT_EQ(Post(kControlPath, RecordForm("update", players[i], std::string(1, char('A' + i)), exps[i])).body, "");
  }
  Player me = NewPlayer("device-me");
  const Reply reply = Post(kControlPath, RecordForm("getrank", me, "Me", "150", "2"));
  ASSERT_EQ(reply.status, 200);
  const auto items = nlohmann::ordered_json::parse(reply.body)["Items"];
  ASSERT_EQ(items.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"B", "1"}, {"A", "2"}, {"C", "3"}, {"Me", "5"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(items[i]["Name"], expected[i].first) << i;
    EXPECT_EQ(items[i]["Rank"], expected[i].second) << i;
  }
  // The members, their order and their types are the game's.
  EXPECT_EQ(reply.body.find(R"({"Items":[{"User":)"), 0u) << reply.body;
  std::vector<std::string> keys;
  for (auto it = items[3].begin(); it != items[3].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"User", "Name", "EXP", "Level", "Rank", "Credit", "Avatar"}));
  EXPECT_EQ(items[3]["User"], "device-me");
  EXPECT_EQ(items[3]["Level"], 3);
  EXPECT_EQ(items[3]["Avatar"], "2");
  EXPECT_EQ(items[3]["EXP"], "150");
  // No other player's device identifier anywhere: public ids instead, each its own.
  for (const Player& p : players) EXPECT_EQ(reply.body.find(p.device), std::string::npos) << p.device;
  std::set<std::string> users;
  for (int i = 0; i < 3; ++i) users.insert(items[i]["User"].get<std::string>());
  EXPECT_EQ(users.size(), 3u);

  // The leader climbs down; a tie keeps the earlier record first; a restart keeps it all.
  Post(kControlPath, RecordForm("update", players[1], "B", "300"));
  Restart();
  const auto after = nlohmann::json::parse(Post(kControlPath, RecordForm("getrank", me, "Me", "150")).body)["Items"];
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0]["Name"], "A");
  EXPECT_EQ(after[1]["Name"], "B");
  EXPECT_EQ(after[2]["Name"], "C");
  EXPECT_EQ(after[3]["Rank"], "5");
  // Among the leaders, the own record shows once, under its device identifier.
  const auto top = nlohmann::json::parse(Post(kControlPath, RecordForm("getrank", me, "Me", "900")).body)["Items"];
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]["User"], "device-me");
  EXPECT_EQ(top[0]["Rank"], "1");
}

TEST_P(RankingTest, BadRecordsAreRefusedAndRecordsAreKeptPerGame) {
  Player p = NewPlayer("poster");
  struct Case {
    const char* what;
    Fields fields;
  };
  std::vector<Case> cases = {
      {"other type", RecordForm("delete", p, "P", "1")},
      {"unknown game", RecordForm("update", p, "P", "1", "-1", "poker")},
      {"long name", RecordForm("update", p, std::string(65, 'n'), "1")},
      {"control in name", RecordForm("update", p, "a\tb", "1")},
      {"broken UTF-8 name", RecordForm("update", p, "\xC3(", "1")},
      {"exp with sign", RecordForm("update", p, "P", "-1")},
      {"exp word", RecordForm("update", p, "P", "lots")},
      {"exp past 63 bits", RecordForm("update", p, "P", "9223372036854775808")},
      {"empty avatar", RecordForm("update", p, "P", "1", "")},
  };
  Fields noExp = RecordForm("update", p, "P", "1");
  std::erase_if(noExp, [](const auto& f) { return f.first == "exp"; });
  cases.push_back({"no exp", noExp});
  for (const Case& c : cases) EXPECT_EQ(Post(kControlPath, c.fields).status, 400) << c.what;
  // A name is any text, kept as sent; SQL in it is only text.
  const std::string name = "Ann \"O'Brien\"; DROP TABLE ranks; -- é";
  ASSERT_EQ(Post(kControlPath, RecordForm("update", p, name, "7", "-1", "game2")).status, 200);
  const auto items =
      nlohmann::json::parse(Post(kControlPath, RecordForm("getrank", p, "P2", "8", "-1", "game3")).body)["Items"];
  ASSERT_EQ(items.size(), 1u) << "game3 knows only its own record";
  Restart();
  const auto game2 =
      nlohmann::json::parse(Post(kControlPath, RecordForm("getrank", p, name, "7", "-1", "game2")).body)["Items"];
  ASSERT_EQ(game2.size(), 1u);
  EXPECT_EQ(game2[0]["Name"], name);
}

INSTANTIATE_TEST_SUITE_P(Stores, RankingTest, testing::Values("sqlite", "postgres"), StoreName);

// --- avatars -------------------------------------------------------------------------------------

class AvatarTest : public GameServerTest {
 protected:
  void SetUp() override {
    limits.maxBytes = 64 * 1024;
    limits.maxSide = 256;
    GameServerTest::SetUp();
  }
  Reply Upload(const Player& p, const std::string& bytes, std::string_view game = "game") {
    WebRequest::FilePart file{
        "fileUpload", p.device + ".jpg", "application/octet-stream", {bytes.begin(), bytes.end()}};
    Fields fields = {{"game", std::string(game)}, {"device", p.device}};
    if (!p.secret.empty()) fields.push_back({"secret", p.secret});
    return Wait(WebRequest::PostMultipart(Url(kUploadPath), fields, file));
  }
};

TEST_P(AvatarTest, AnUploadIsReencodedStoredUnderAServerNameAndServedByPublicId) {
  Player p = NewPlayer("uploader");
  // A picture with a comment segment and bytes after its end: neither may survive.
  std::string jpeg = SolidJpeg(40, 30, 10, 200, 30);
  const std::string marker = "SECRET-METADATA";
  jpeg.insert(2, std::string("\xFF\xFE\x00", 3) + char(2 + marker.size()) + marker);
  jpeg += "trailing bytes";
  const Reply done = Upload(p, jpeg);
  ASSERT_EQ(done.status, 200);
  EXPECT_EQ(done.body, "Done");

  // The player's own record shows its device identifier; another player sees a public id.
  ASSERT_EQ(Post(kControlPath, RecordForm("getrank", p, "Up", "10", p.device)).status, 200);
  Player viewer = NewPlayer("viewer");
  const auto items = nlohmann::json::parse(Post(kControlPath, RecordForm("getrank", viewer, "V", "1")).body)["Items"];
  ASSERT_EQ(items.size(), 2u);
  const std::string publicId = items[0]["User"];
  EXPECT_NE(publicId, p.device);
  EXPECT_EQ(items[0]["Avatar"], publicId);

  const auto files =
      std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir / "avatars" / "game"), {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), publicId + ".jpg");
  for (const std::string& name : {publicId, p.device}) {
    const auto r = WebRequest::Get(Url(std::string(kAvatarsPath) + "game/" + name + ".jpg"));
    Wait(r);
    ASSERT_EQ(r->responseCode(), 200) << name;
    EXPECT_EQ(r->responseHeader("Content-Type"), "image/jpeg");
    EXPECT_EQ(r->text().find(marker), std::string::npos);
    EXPECT_FALSE(r->text().ends_with("trailing bytes"));
    const PictureResult picture = r->picture();
    ASSERT_TRUE(picture.error.empty()) << picture.error;
    EXPECT_EQ(picture.picture.width, 40);
    EXPECT_EQ(picture.picture.height, 30);
  }
}

TEST_P(AvatarTest, UploadsThatAreNotSmallJpegsAreRefused) {
  Player p = NewPlayer("hostile");
  const std::string good = SolidJpeg(16, 16, 1, 2, 3);
  std::string noise(30000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'x')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"wider than allowed", SolidJpeg(257, 8, 9, 9, 9)},
      {"larger than allowed", std::string("\xFF\xD8", 2) + std::string(70 * 1024, 'x')},
      {"noise after a JPEG start", std::string("\xFF\xD8\xFF", 3) + noise},
  };
  for (const Case& c : cases) {
    const Reply r = Upload(p, c.bytes);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_NE(r.body, "Done") << c.what;
  }
  EXPECT_EQ(Upload(p, good, "unknown").status, 400);
  EXPECT_FALSE(std::filesystem::exists(dir / "avatars" / "game"));
  EXPECT_EQ(Upload(p, good).body, "Done");
}

TEST_P(AvatarTest, ARequestPathReachesOnlyTheServersOwnFiles) {
  Player p = NewPlayer("pictured");
  ASSERT_EQ(Upload(p, SolidJpeg(8, 8, 1, 1, 1)).body, "Done");
  { std::ofstream(dir / "avatars" / "planted.jpg") << "planted"; }
  { std::ofstream(dir / "avatars" / "game" / "planted.jpg") << "planted"; }
  for (const std::string path : {"game/planted.jpg", "../planted.jpg", "game/../planted.jpg", "game/%2e%2e/planted.jpg",
                                 "game/pictured", "game/pictured.jpg/x", "Game/pictured.jpg", "game2/pictured.jpg",
                                 "game//pictured.jpg", "game/pictured.png", "/etc/passwd", "game/"}) {
    EXPECT_EQ(Wait(WebRequest::Get(Url(std::string(kAvatarsPath) + path))).status, 404) << path;
  }
  EXPECT_EQ(Wait(WebRequest::Get(Url(std::string(kAvatarsPath) + "game/pictured.jpg"))).status, 200);
  EXPECT_EQ(Post(std::string(kAvatarsPath) + "game/pictured.jpg", {}).status, 405);
}

// A CMYK picture as phones and editors write it: a YCCK JPEG of inverted CMYK (255 is no ink).
std::string YcckJpeg(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  std::vector<uint8_t> cmyk(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < cmyk.size(); i += 4) {
    cmyk[i] = c;
    cmyk[i + 1] = m;
    cmyk[i + 2] = y;
    cmyk[i + 3] = k;
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(encoder, cmyk.data(), width, 0, height, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0);
  std::string jpeg = rc == 0 ? std::string(reinterpret_cast<const char*>(out), size) : "";
  tjFree(out);
  tjDestroy(encoder);
  return jpeg;
}

TEST_P(AvatarTest, ACmykPictureIsConvertedToRgb) {
  Player p = NewPlayer("printer");
  const std::string ycck = YcckJpeg(24, 16, 255, 0, 0, 255);  // no cyan, full magenta and yellow: red
  ASSERT_FALSE(ycck.empty());
  {
    tjhandle decoder = tjInitDecompress();
    int w = 0, h = 0, sampling = 0, colorspace = 0;
    tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(ycck.data()), ycck.size(), &w, &h, &sampling,
                        &colorspace);
    tjDestroy(decoder);
    ASSERT_EQ(colorspace, TJCS_YCCK);
  }
  const Reply done = Upload(p, ycck);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body, "Done");
  const auto r = WebRequest::Get(Url(std::string(kAvatarsPath) + "game/" + p.device + ".jpg"));
  Wait(r);
  PictureResult picture = r->picture();
  ASSERT_TRUE(picture.error.empty()) << picture.error;
  ASSERT_EQ(picture.picture.width, 24);
  const uint8_t* pixel = picture.picture.at(12, 8);
  EXPECT_GT(pixel[0], 220);
  EXPECT_LT(pixel[1], 40);
  EXPECT_LT(pixel[2], 40);
}

INSTANTIATE_TEST_SUITE_P(Stores, AvatarTest, testing::Values("sqlite", "postgres"), StoreName);

// --- requests spoken to the service directly, from chosen addresses ------------------------------

class ServiceTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      postgres = NewPostgresStore();
      ASSERT_TRUE(postgres);
    } else if (GetParam() == "sqlite") {
      std::string error;
      sqlite = SqliteStore::Open(dir / "game.db", &error);
      ASSERT_TRUE(sqlite) << error;
    }
  }
  Store& store() {
    if (postgres) return *postgres;
    if (sqlite) return *sqlite;
    return memory;
  }

  static HttpRequest Form(std::string_view path, std::string body, std::string peer) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::string(path);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = std::move(body);
    request.peer = std::move(peer);
    return request;
  }
  static HttpRequest UploadRequest(const std::string& device, const std::string& jpeg) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::string(kUploadPath);
    request.headers = {{"Content-Type", "multipart/form-data; boundary=XyZ"}};
    auto part = [](std::string_view name, std::string_view data, std::string_view file = "") {
      std::string out = "--XyZ\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"";
      if (!file.empty()) out += "; filename=\"" + std::string(file) + "\"\r\nContent-Type: application/octet-stream";
      return out + "\r\n\r\n" + std::string(data) + "\r\n";
    };
    request.body =
        part("game", "game") + part("device", device) + part("fileUpload", jpeg, device + ".jpg") + "--XyZ--\r\n";
    request.peer = "192.0.2.1";
    return request;
  }
  // Asks a service that is not started: the answer comes once Flush commits.
  static HttpResponse Ask(GameService& service, HttpRequest request) {
    HttpResponse answer;
    service.Handle(std::move(request), [&](HttpResponse r) { answer = std::move(r); });
    service.Flush();
    return answer;
  }
  static std::string SecretOf(const HttpResponse& r) {
    for (const auto& [name, value] : r.headers) {
      if (name == kSecretHeader) return value;
    }
    return "";
  }

  MemoryStore memory;
  std::unique_ptr<PostgresStore> postgres;
  test::TempDir dir;
  std::unique_ptr<SqliteStore> sqlite;  // after dir, so that it closes first
};

// One address makes only so many new devices an hour. Past that its unknown devices' spins
// still feed the pot, without a device or a secret, and their records are refused; known
// devices and other addresses go on as before.
TEST_P(ServiceTest, NewDevicesAreBoundedPerAddressAndHour) {
  GameServiceDef def;
  def.newDevicesPerAddressHour = 3;
  GameService service(def, store());
  ASSERT_TRUE(service.Load());
  auto spin = [&](const std::string& device, const std::string& peer, const std::string& secret = "") {
    std::string body = "name=game&add=5000&isJackpot=False&device=" + device;
    if (!secret.empty()) body += "&secret=" + secret;
    return Ask(service, Form(kJackpotPath, body, peer));
  };
  auto record = [&](const std::string& device, const std::string& peer) {
    return Ask(service,
               Form(kControlPath, "type=update&game=game&name=N&device=" + device + "&exp=1&level=1&credit=0&avatar=-1",
                    peer));
  };
  std::vector<std::string> secrets;
  for (int i = 0; i < 3; ++i) {
    const HttpResponse r = spin("home-" + std::to_string(i), "198.51.100.4");
    ASSERT_EQ(r.status, 200);
    secrets.push_back(SecretOf(r));
    EXPECT_EQ(secrets.back().size(), 64u);
  }
  const HttpResponse past = spin("home-3", "198.51.100.4");
  EXPECT_EQ(past.status, 200);
  EXPECT_EQ(past.body, std::to_string(kDefaultJackpotSeed + 4 * 5000));  // it still counts
  EXPECT_EQ(SecretOf(past), "");
  EXPECT_EQ(record("home-4", "198.51.100.4").status, 429);
  // The devices it made go on; so do other addresses, and an IPv6 network counts as one.
  EXPECT_EQ(spin("home-0", "198.51.100.4", secrets[0]).status, 200);
  EXPECT_EQ(SecretOf(record("home-1", "198.51.100.4")), secrets[1]);  // known: its secret again
  EXPECT_EQ(SecretOf(spin("elsewhere", "198.51.100.5")).size(), 64u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(record("v6-" + std::to_string(i), "2001:db8:5:6::" + std::to_string(i + 1)).status, 200);
  EXPECT_EQ(record("v6-3", "2001:db8:5:6:ffff::1").status, 429);
  // The unknown device past the bound was never stored.
  EXPECT_EQ(SecretOf(spin("home-3", "198.51.100.5")).size(), 64u);
}

// Pictures are decoded by the decoders, never by the thread that hands in the request, and
// uploads past the decoders' queue are refused at once.
TEST_P(ServiceTest, UploadsAreDecodedOnABoundedPool) {
  GameServiceDef def;
  def.avatarDir = dir / "avatars";
  def.decoders = 1;
  def.decodeQueue = 1;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> decodes{0};
  std::thread::id decoder;
  def.onDecode = [&] {
    if (decodes.fetch_add(1) == 0) {
      decoder = std::this_thread::get_id();
      entered.set_value();
      released.wait_for(std::chrono::seconds(20));
    }
  };
  GameService service(def, store());
  ASSERT_TRUE(service.Load());
  service.Start();
  std::vector<std::future<HttpResponse>> answers;
  auto upload = [&](const std::string& device) {
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    answers.push_back(promise->get_future());
    service.Handle(UploadRequest(device, SolidJpeg(32, 32, 200, 10, 10)),
                   [promise](HttpResponse r) { promise->set_value(std::move(r)); });
  };
  upload("first");  // taken by the decoder, which waits
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_NE(decoder, std::this_thread::get_id());
  upload("second");  // waits in the queue
  upload("third");   // finds it full
  ASSERT_EQ(answers[2].wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const HttpResponse refused = answers[2].get();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "too many pictures waiting; try again later\n");
  release.set_value();
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(answers[i].get().body, "Done");
  }
  service.Stop();
  EXPECT_EQ(decodes.load(), 2);
}

// Many answers of one picture share one copy of its bytes; a new upload is served anew.
TEST_P(ServiceTest, AnswersOfOnePictureShareItsBytes) {
  GameServiceDef def;
  def.avatarDir = dir / "avatars";
  GameService service(def, store());
  ASSERT_TRUE(service.Load());
  ASSERT_EQ(Ask(service, UploadRequest("sharer", SolidJpeg(64, 64, 1, 2, 3))).body, "Done");
  HttpRequest get;
  get.method = "GET";
  get.path = std::string(kAvatarsPath) + "game/sharer.jpg";
  const HttpResponse a = Ask(service, get), b = Ask(service, get);
  ASSERT_EQ(a.status, 200);
  ASSERT_TRUE(a.sharedBody);
  EXPECT_EQ(a.sharedBody, b.sharedBody);
  ASSERT_EQ(Ask(service, UploadRequest("sharer", SolidJpeg(48, 48, 1, 2, 3))).body, "Done");
  const HttpResponse c = Ask(service, get);
  ASSERT_TRUE(c.sharedBody);
  EXPECT_NE(*c.sharedBody, *a.sharedBody);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, testing::Values("memory", "sqlite", "postgres"), StoreName);

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// The ranking against a plain sort: seeded random posts from a few dozen devices, and after
// each "getrank" the answer must be the leaders of a full sort, then the own record at its
// place in that sort. Catches a stale leaders' cache and a wrong rank from the tree, on
// PostgreSQL a wrong count or order in the database, and on SQLite wrong key counts, also
// once they are read again from the file (the store is opened anew every 150 posts).
class RankingAgainstASort : public testing::TestWithParam<std::string> {};

TEST_P(RankingAgainstASort, EveryAnswerMatchesAFullSort) {
  MemoryStore memory;
  std::unique_ptr<PostgresStore> postgres;
  test::TempDir dir;
  std::unique_ptr<SqliteStore> sqlite;
  std::string error;
  if (GetParam() == "postgres") {
    postgres = NewPostgresStore();
    ASSERT_TRUE(postgres);
  } else if (GetParam() == "sqlite") {
    sqlite = SqliteStore::Open(dir / "game.db", &error);
    ASSERT_TRUE(sqlite) << error;
  }
  Store& store = postgres ? static_cast<Store&>(*postgres) : sqlite ? static_cast<Store&>(*sqlite) : memory;
  GameServiceDef def;
  def.leaders = 5;
  auto service = std::make_unique<GameService>(def, store);
  ASSERT_TRUE(service->Load());
  std::mt19937 random(2024);
  struct Row {
    std::string device;
    uint64_t exp;
    int64_t order;
  };
  std::vector<Row> rows;  // in the order of their first post
  for (int post = 0; post < 600; ++post) {
    const int who = static_cast<int>(random() % 30);
    const std::string device = "d" + std::to_string(who);
    // Few distinct values, so ties are common; sometimes a leader drops to nothing.
    const uint64_t exp = random() % 4 == 0 ? 0 : random() % 12;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.device == device; });
    if (row == rows.end()) {
      rows.push_back({device, exp, static_cast<int64_t>(rows.size())});
    } else {
      row->exp = exp;
    }
    HttpRequest request;
    request.method = "POST";
    request.path = std::string(kControlPath);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "type=" + std::string(random() % 3 ? "getrank" : "update") + "&game=game&name=N" +
                   std::to_string(who) + "&device=" + device + "&exp=" + std::to_string(exp) +
                   "&level=1&credit=0&avatar=-1";
    const bool getrank = request.body.starts_with("type=getrank");
    HttpResponse answer;
    service->Handle(request, [&](HttpResponse r) { answer = std::move(r); });
    service->Flush();
    ASSERT_EQ(answer.status, 200) << answer.body;
    if (sqlite && post % 150 == 149) {
      service.reset();
      sqlite.reset();
      sqlite = SqliteStore::Open(dir / "game.db", &error);
      ASSERT_TRUE(sqlite) << error;
      service = std::make_unique<GameService>(def, *sqlite);
      ASSERT_TRUE(service->Load());
    }
    if (!getrank) continue;

    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row& a, const Row& b) { return a.exp != b.exp ? a.exp > b.exp : a.order < b.order; });
    const auto items = nlohmann::json::parse(answer.body)["Items"];
    const size_t leaders = std::min<size_t>(5, sorted.size());
    const auto own = std::find_if(sorted.begin(), sorted.end(), [&](const Row& r) { return r.device == device; });
    const size_t ownRank = static_cast<size_t>(own - sorted.begin()) + 1;
    ASSERT_EQ(items.size(), leaders + (ownRank > leaders ? 1 : 0)) << "post " << post;
    for (size_t i = 0; i < leaders; ++i) {
      EXPECT_EQ(items[i]["Name"], "N" + sorted[i].device.substr(1)) << "post " << post << " row " << i;
      EXPECT_EQ(items[i]["EXP"], std::to_string(sorted[i].exp)) << "post " << post << " row " << i;
      EXPECT_EQ(items[i]["Rank"], std::to_string(i + 1));
      EXPECT_EQ(items[i]["User"] == device, sorted[i].device == device) << "post " << post << " row " << i;
    }
    EXPECT_EQ(items.back()["Rank"], std::to_string(ownRank <= leaders ? leaders : ownRank)) << "post " << post;
    if (ownRank > leaders) {
      EXPECT_EQ(items.back()["User"], device);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, RankingAgainstASort, testing::Values("memory", "sqlite", "postgres"), StoreName);

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// Thousands of records, posted in large groups and moved again, so that the database's rank
// counts cut their buckets many times: every rank asked afterwards must be the record's place
// in a full sort.
TEST(RankingAgainstASortOnPostgres, RanksHoldAcrossManyRecordsAndBucketCuts) {
  test::PgCluster& cluster = test::SharedPgCluster();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  std::string error;
  auto store = PostgresStore::Open(cluster.NewDatabase(), &error);
  ASSERT_TRUE(store) << error;
  GameServiceDef def;
  def.leaders = 3;
  GameService service(def, *store);
  ASSERT_TRUE(service.Load());
  std::mt19937 random(99);
  constexpr int kDevices = 6000;
  std::vector<uint64_t> exps(kDevices);
  auto post = [&](int who, const char* type, std::vector<HttpResponse>* answers) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::string(kControlPath);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = std::string("type=") + type + "&game=game&name=N&device=d" + std::to_string(who) +
                   "&exp=" + std::to_string(exps[static_cast<size_t>(who)]) + "&level=1&credit=0&avatar=-1";
    answers->emplace_back();
    HttpResponse* slot = &answers->back();
    service.Handle(request, [slot](HttpResponse r) { *slot = std::move(r); });
  };
  std::vector<HttpResponse> answers;
  answers.reserve(kDevices + 3000 + 100);
  for (int who = 0; who < kDevices; ++who) {  // first posts in order: order = who
    exps[static_cast<size_t>(who)] = random() % 500;
    post(who, "update", &answers);
  }
  service.Flush();
  for (int i = 0; i < 3000; ++i) {
    const int who = static_cast<int>(random() % kDevices);
    exps[static_cast<size_t>(who)] = random() % 3 ? random() % 500 : 100000 + random() % 1000;
    post(who, "update", &answers);
  }
  service.Flush();
  for (const HttpResponse& a : answers) ASSERT_EQ(a.status, 200) << a.body;
  std::vector<int> asked;
  answers.clear();
  for (int i = 0; i < 100; ++i) {
    asked.push_back(static_cast<int>(random() % kDevices));
    post(asked.back(), "getrank", &answers);
  }
  service.Flush();
  for (size_t i = 0; i < asked.size(); ++i) {
    const int who = asked[i];
    int64_t rank = 1;
    for (int other = 0; other < kDevices; ++other) {
      const uint64_t a = exps[static_cast<size_t>(other)], b = exps[static_cast<size_t>(who)];
      if (a > b || (a == b && other < who)) ++rank;
    }
    ASSERT_EQ(answers[i].status, 200) << answers[i].body;
    const auto items = nlohmann::json::parse(answers[i].body)["Items"];
    EXPECT_EQ(items.back()["Rank"], std::to_string(rank <= 3 ? 3 : rank)) << "device " << who;
  }
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// Contributions from devices that sent their secrets commit on presumed rows in one round
// trip; a group with a device that is not as presumed (a wrong secret, a device the database
// does not know) runs the locked way. Both ways must answer and store exactly the same. Each
// Flush is one group, so every step below is one transaction.
TEST(PresumedContributionsOnPostgres, AnswerAndStoreAsLockedGroupsDo) {
  test::PgCluster& cluster = test::SharedPgCluster();
  ASSERT_TRUE(cluster.ok()) << cluster.error();
  struct Run {
    std::vector<std::string> answers;
    std::vector<std::string> devices;  // the stored counters
    int64_t presumed = 0;
  };
  auto play = [&](bool presume) {
    Run run;
    std::string error;
    auto store = PostgresStore::Open(cluster.NewDatabase(), &error);
    EXPECT_TRUE(store) << error;
    if (!store) return run;
    GameServiceDef def;
    def.presumeContributions = presume;
    GameService service(def, *store);
    EXPECT_TRUE(service.Load());
    std::map<std::string, std::string> secrets;
    std::vector<std::pair<std::string, HttpResponse>> replies;
    replies.reserve(64);
    auto post = [&](const std::string& body, const std::string& device = "") {
      HttpRequest request;
      request.method = "POST";
      request.path = std::string(kJackpotPath);
      request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
      request.body = body;
      replies.emplace_back(device, HttpResponse{});
      HttpResponse* slot = &replies.back().second;
      service.Handle(request, [slot](HttpResponse r) { *slot = std::move(r); });
    };
    auto spin = [&](const std::string& device, int add, const std::string& secret) {
      post("name=game&add=" + std::to_string(add) + "&isJackpot=False&device=" + device + "&secret=" + secret, device);
    };
    auto flush = [&] {
      service.Flush();
      for (auto& [device, r] : replies) {
        std::string secret;
        for (const auto& [name, value] : r.headers) {
          if (name == "X-Device-Secret") secret = value;
        }
        if (!secret.empty()) secrets.try_emplace(device, secret);
        run.answers.push_back(std::to_string(r.status) + " " + r.body + (secret.empty() ? "" : " +secret"));
      }
      run.answers.push_back("--");
      replies.clear();
    };
    for (const char* d : {"d0", "d1", "d2", "d3"})
      post(std::string("name=game&add=5000&isJackpot=False&device=") + d, d);
    flush();  // new devices: their secrets handed out
    for (const char* d : {"d0", "d1", "d2", "d3"}) spin(d, 45000, secrets[d]);
    spin("d1", 5000, secrets["d1"]);  // the same device twice in one group
    spin("d2", 0, secrets["d2"]);
    post("name=game2&add=700&isJackpot=False");  // no device
    flush();                                     // honest: presumed
    spin("d0", 45000, secrets["d0"]);
    spin("d3", 45000, std::string(64, 'f'));  // a wrong secret: refused, the rest still counts
    flush();
    spin("d0", 45000, secrets["d0"]);
    spin("d9", 45000, std::string(64, '1'));  // a device the database does not know
    flush();
    spin("d2", 0, std::string(64, 'f'));  // a wrong secret that adds nothing is refused too
    flush();
    auto claim = [&](const std::string& id) {
      post("name=game&add=0&isJackpot=True&device=d1&secret=" + secrets["d1"] + "&claim=" + id, "d1");
      flush();
    };
    claim("c1");
    claim("c2");  // nothing contributed since the last claim
    spin("d1", 45000, secrets["d1"]);
    flush();
    claim("c3");  // the presumed spin counted toward the next claim
    post("name=game&add=0&isJackpot=False");
    post("name=game2&add=0&isJackpot=False");
    flush();
    StoreSnapshot stored;
    EXPECT_TRUE(store->Load(&stored, &error)) << error;
    for (const DeviceRecord& d : stored.devices) {
      run.devices.push_back(d.device + " " + std::to_string(d.contributions) + " " + std::to_string(d.contributed) +
                            " " + std::to_string(d.sinceClaim) + " " + std::to_string(d.claims) +
                            (d.pendingSecret.empty() ? " used" : " pending"));
    }
    std::sort(run.devices.begin(), run.devices.end());
    run.presumed = service.counters().presumedCommits;
    return run;
  };
  const Run locked = play(false), presumed = play(true);
  EXPECT_EQ(presumed.answers, locked.answers);
  EXPECT_EQ(presumed.devices, locked.devices);
  EXPECT_EQ(locked.presumed, 0);
  EXPECT_EQ(presumed.presumed, 3) << "the honest groups: two of spins, the one before the last claim";
  // What the run must show either way.
  ASSERT_EQ(locked.answers.size(), 32u);
  EXPECT_EQ(locked.answers[5], "200 " + std::to_string(kDefaultJackpotSeed + 20000 + 45000)) << "d0 first in the group";
  EXPECT_EQ(locked.answers[14], "403 wrong secret\n");
  EXPECT_EQ(locked.answers[17], "200 " + std::to_string(kDefaultJackpotSeed + 340000) + " +secret") << "a new device";
  EXPECT_EQ(locked.answers[19], "403 wrong secret\n");
  EXPECT_EQ(locked.answers[23], "409 no contribution since the last claim\n");
  EXPECT_EQ(locked.answers[27], "200 " + std::to_string(kDefaultJackpotSeed + 45000)) << "paid after the presumed spin";
}

}  // namespace
}  // namespace slots
