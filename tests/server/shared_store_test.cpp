// Several slots-server processes on one PostgreSQL database: the same seeded run of
// requests, sent one at a time to one process or spread over two, must get the same
// answers; requests sent to both at once must count once each, and a claim asked of both at
// once with one identifier is paid once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/http.h"
#include "postgres/postgres_store.h"
#include "server/game_server.h"
#include "server/server_process.h"
#include "support/pg_cluster.h"
#include "support/poll.h"

namespace slots {
namespace {

using Fields = WebRequest::Fields;

struct Answer {
  long status = 0;
  std::string body;
  std::string secret;
};

Answer Wait(const std::shared_ptr<WebRequest>& r) {
  EXPECT_TRUE(test::PollUntil([&] { return r->isDone(); })) << "request never finished";
  return {r->responseCode(), r->text(), r->responseHeader("X-Device-Secret")};
}

std::string Url(uint16_t port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::string NewDatabase() {
  test::PgCluster& cluster = test::SharedPgCluster();
  EXPECT_TRUE(cluster.ok()) << cluster.error();
  const std::string address = cluster.NewDatabase();
  EXPECT_FALSE(address.empty()) << cluster.error();
  return address;
}

// A seeded run of honest and hostile requests over a few devices and machines: spins'
// contributions, claims (new identifiers and repeated ones, some refused), records posted
// and ranks asked, wrong secrets. Answers are written down with secrets and public ids
// replaced by their order of appearance, which is all that may differ between two runs.
std::vector<std::string> PlayRun(const std::vector<uint16_t>& ports, uint32_t seed) {
  std::mt19937 random(seed);
  std::map<std::string, std::string> secrets;
  std::map<std::string, int> named;  // secrets and public ids, by first appearance
  auto name = [&](const std::string& text) {
    auto [it, fresh] = named.try_emplace(text, static_cast<int>(named.size()));
    return "#" + std::to_string(it->second);
  };
  std::vector<std::string> log;
  const std::vector<std::string> machines = {"game", "game2"};
  for (int step = 0; step < 160; ++step) {
    const uint16_t port = ports[random() % ports.size()];
    // One identifier with the characters a database's array notation quotes.
    static const std::string kDevices[] = {"dev0", "dev1", "dev2", "dev3", "dev4", "d\"e{v},5\\"};
    const std::string device = kDevices[random() % 6];
    const std::string& machine = machines[random() % machines.size()];
    Fields fields;
    std::string_view path = kJackpotPath;
    const unsigned kind = random() % 10;
    auto withDevice = [&] {
      fields.push_back({"device", device});
      if (random() % 12 == 0) {
        fields.push_back({"secret", std::string(64, 'f')});
      } else if (secrets.count(device)) {
        fields.push_back({"secret", secrets[device]});
      }
    };
    if (kind < 4) {
      fields = {{"name", machine}, {"add", std::to_string(5000 * (1 + random() % 9))}, {"isJackpot", "False"}};
      if (kind) withDevice();
    } else if (kind < 6) {
      fields = {{"name", machine}, {"add", std::to_string(random() % 3000)}, {"isJackpot", "True"}};
      withDevice();
      fields.push_back({"claim", device + "-" + std::to_string(random() % 5)});
    } else {
      path = kControlPath;
      fields = {{"type", kind < 8 ? "update" : "getrank"},
                {"game", machine},
                {"name", "N" + device},
                {"exp", std::to_string(random() % 8 * 100)},
                {"level", "2"},
                {"credit", "100"},
                {"avatar", "-1"}};
      withDevice();
    }
    Answer a = Wait(WebRequest::PostForm(Url(port, path), fields));
    if (!a.secret.empty() && !secrets.count(device)) secrets[device] = a.secret;
    // Public ids ("p" and 24 hex digits) become "P", and their names go to `shown`.
    std::string body, shown;
    for (size_t i = 0; i < a.body.size();) {
      const bool id =
          a.body[i] == 'p' && i + 25 <= a.body.size() &&
          std::all_of(a.body.begin() + static_cast<long>(i) + 1, a.body.begin() + static_cast<long>(i) + 25,
                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c); });
      if (!id) {
        body += a.body[i++];
        continue;
      }
      shown += name(a.body.substr(i, 25)) + " ";
      body += 'P';
      i += 25;
    }
    log.push_back(std::to_string(step) + " " + std::to_string(a.status) + " " + body + " ids " + shown + " secret " +
                  (a.secret.empty() ? "-" : name(a.secret)));
  }
  return log;
}

TEST(SharedStore, TwoProcessesAnswerAsOne) {
  const std::string alone = NewDatabase(), shared = NewDatabase();
  ASSERT_FALSE(alone.empty());
  ASSERT_FALSE(shared.empty());
  std::vector<std::string> one, two;
  {
    test::ServerProcess server(alone);
    ASSERT_NE(server.port(), 0);
    one = PlayRun({server.port()}, 77);
  }
  {
    test::ServerProcess a(shared), b(shared);
    ASSERT_NE(a.port(), 0);
    ASSERT_NE(b.port(), 0);
    two = PlayRun({a.port(), b.port()}, 77);
  }
  ASSERT_EQ(one.size(), two.size());
  int paid = 0, ranked = 0;
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i], two[i]);
    if (one[i].find(" 200 ") != std::string::npos && one[i].find("Items") != std::string::npos) ++ranked;
    if (one[i].find(" 200 ") != std::string::npos) ++paid;
  }
  EXPECT_GT(ranked, 5) << "the run asks for ranks";
  EXPECT_GT(paid, 60);
}

TEST(SharedStore, RequestsToBothAtOnceCountOnceAndAClaimIsPaidOnce) {
  const std::string db = NewDatabase();
  test::ServerProcess a(db), b(db);
  ASSERT_NE(a.port(), 0);
  ASSERT_NE(b.port(), 0);
  const uint16_t ports[] = {a.port(), b.port()};
  // A player known to both, with its secret.
  const Answer first = Wait(WebRequest::PostForm(
      Url(ports[0], kJackpotPath), {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}, {"device", "twin"}}));
  ASSERT_EQ(first.secret.size(), 64u);
  const Fields spin = {
      {"name", "game"}, {"add", "5000"}, {"isJackpot", "False"}, {"device", "twin"}, {"secret", first.secret}};
  std::vector<std::shared_ptr<WebRequest>> spins;
  for (int i = 0; i < 60; ++i) spins.push_back(WebRequest::PostForm(Url(ports[i % 2], kJackpotPath), spin));
  std::vector<long> amounts[2];
  for (size_t i = 0; i < spins.size(); ++i) {
    const Answer answer = Wait(spins[i]);
    ASSERT_EQ(answer.status, 200);
    amounts[i % 2].push_back(std::stol(answer.body));
  }
  // Every answer is an amount the pot had with that spin in it; one process never answers
  // the same amount twice (the other's spins only ever add to what it reads).
  for (auto& mine : amounts) {
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(std::unique(mine.begin(), mine.end()), mine.end());
    EXPECT_GE(mine.front(), kDefaultJackpotSeed + 5000);
    EXPECT_LE(mine.back(), kDefaultJackpotSeed + 60 * 5000);
  }
  for (uint16_t port : ports) {
    EXPECT_EQ(
        Wait(WebRequest::PostForm(Url(port, kJackpotPath), {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}}))
            .body,
        std::to_string(kDefaultJackpotSeed + 60 * 5000))
        << "every spin counted once";
  }

  // The same claim, asked of both processes at once, several times over.
  const Fields claim = {{"name", "game"},         {"add", "0"},       {"isJackpot", "True"}, {"device", "twin"},
                        {"secret", first.secret}, {"claim", "twin-1"}};
  std::vector<std::shared_ptr<WebRequest>> claims;
  for (int i = 0; i < 10; ++i) claims.push_back(WebRequest::PostForm(Url(ports[i % 2], kJackpotPath), claim));
  for (auto& r : claims) {
    const Answer answer = Wait(r);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, std::to_string(kDefaultJackpotSeed + 60 * 5000)) << "the same amount, paid once";
  }
  for (uint16_t port : ports) {
    EXPECT_EQ(
        Wait(WebRequest::PostForm(Url(port, kJackpotPath), {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}}))
            .body,
        std::to_string(kDefaultJackpotSeed))
        << "the pot went back to its seed once";
  }
  // A second claim without a contribution since is refused by either.
  Fields again = claim;
  again.back().second = "twin-2";
  EXPECT_EQ(Wait(WebRequest::PostForm(Url(ports[1], kJackpotPath), again)).status, 409);
}

// A process that served a device keeps its own picture of it for the device's next spins;
// what another process did since must win over that picture. The secret handed out by one
// process and used on the other must not be handed out again by the first, and spins and a
// claim on the other count in the first's answers.
TEST(SharedStore, WhatAnotherProcessDidToADeviceWinsOverWhatThisOneSawLast) {
  const std::string db = NewDatabase();
  test::ServerProcess a(db), b(db);
  ASSERT_NE(a.port(), 0);
  ASSERT_NE(b.port(), 0);
  auto post = [](uint16_t port, const Fields& fields) {
    return Wait(WebRequest::PostForm(Url(port, kJackpotPath), fields));
  };
  const Fields anonymous = {{"name", "game"}, {"add", "5000"}, {"isJackpot", "False"}, {"device", "seen"}};
  const Answer first = post(a.port(), anonymous);
  ASSERT_EQ(first.secret.size(), 64u);
  ASSERT_EQ(post(a.port(), anonymous).secret, first.secret) << "not used yet: handed out again";
  Fields spin = anonymous;
  spin.push_back({"secret", first.secret});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(post(b.port(), spin).status, 200);
  const Answer late = post(a.port(), anonymous);
  EXPECT_EQ(late.status, 403) << "the secret was used on the other process";
  EXPECT_EQ(late.secret, "");
  EXPECT_EQ(post(a.port(), spin).body, std::to_string(kDefaultJackpotSeed + 6 * 5000));
  // Eight free claims, one after each spin, all on b; a knows nothing of them until it
  // writes the device and finds it changed.
  for (int i = 0; i < kFreeClaims; ++i) {
    Fields claim = {{"name", "game2"},        {"add", "0"},
                    {"isJackpot", "True"},    {"device", "seen"},
                    {"secret", first.secret}, {"claim", "c" + std::to_string(i)}};
    ASSERT_EQ(post(b.port(), claim).status, 200) << i;
    ASSERT_EQ(post(b.port(), spin).status, 200);
  }
  EXPECT_EQ(post(a.port(), spin).status, 200);
  EXPECT_EQ(post(a.port(), {{"name", "game2"},
                            {"add", "0"},
                            {"isJackpot", "True"},
                            {"device", "seen"},
                            {"secret", first.secret},
                            {"claim", "c-more"}})
                .status,
            409)
      << "a counts the claims paid by b";
}

// One process with several writers, many players at once: each writer adds to its own
// share of the pot, so every spin must count once and a claim must pay all the shares.
TEST(SharedStore, WritersOfOneProcessCountEverySpinAndAClaimTakesEveryShare) {
  GameServerDef def;
  def.database = NewDatabase();
  def.openSharedStore = PostgresStore::Open;
  def.writers = 4;
  def.service.newDevicesPerAddressHour = 0;  // 48 players on one address
  GameServer server(def);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  constexpr int kPlayers = 48;
  std::vector<std::shared_ptr<WebRequest>> spins;
  for (int i = 0; i < kPlayers; ++i) {
    spins.push_back(WebRequest::PostForm(
        Url(server.port(), kJackpotPath),
        {{"name", "game"}, {"add", "5000"}, {"isJackpot", "False"}, {"device", "many-" + std::to_string(i)}}));
  }
  std::string secret;
  for (size_t i = 0; i < spins.size(); ++i) {
    const Answer answer = Wait(spins[i]);
    ASSERT_EQ(answer.status, 200);
    EXPECT_GE(std::stol(answer.body), kDefaultJackpotSeed + 5000);
    EXPECT_LE(std::stol(answer.body), kDefaultJackpotSeed + kPlayers * 5000);
    if (i == 0) secret = answer.secret;
  }
  ASSERT_EQ(secret.size(), 64u);
  const Fields look = {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}};
  EXPECT_EQ(Wait(WebRequest::PostForm(Url(server.port(), kJackpotPath), look)).body,
            std::to_string(kDefaultJackpotSeed + kPlayers * 5000))
      << "every spin counted once";
  const Answer paid = Wait(WebRequest::PostForm(Url(server.port(), kJackpotPath), {{"name", "game"},
                                                                                   {"add", "0"},
                                                                                   {"isJackpot", "True"},
                                                                                   {"device", "many-0"},
                                                                                   {"secret", secret},
                                                                                   {"claim", "all"}}));
  EXPECT_EQ(paid.status, 200);
  EXPECT_EQ(paid.body, std::to_string(kDefaultJackpotSeed + kPlayers * 5000)) << "the claim pays every share";
  EXPECT_EQ(Wait(WebRequest::PostForm(Url(server.port(), kJackpotPath), look)).body,
            std::to_string(kDefaultJackpotSeed))
      << "and leaves the seed";
}

// The database goes away under a running server and comes back: the requests it could not
// commit are refused (500) and change nothing, and the server goes on once the database is
// back, with its statements prepared again on the new session.
TEST(SharedStore, AServerGoesOnAfterTheDatabaseRestarts) {
  const std::string db = NewDatabase();
  GameServerDef def;
  def.database = db;
  def.openSharedStore = PostgresStore::Open;
  GameServer server(def);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  auto contribute = [&] {
    return Wait(WebRequest::PostForm(Url(server.port(), kJackpotPath),
                                     {{"name", "game"}, {"add", "1000"}, {"isJackpot", "False"}}));
  };
  ASSERT_EQ(contribute().body, std::to_string(kDefaultJackpotSeed + 1000));
  ASSERT_TRUE(test::SharedPgCluster().Restart()) << test::SharedPgCluster().error();
  int refused = 0;
  Answer after;
  for (int i = 0; i < 5; ++i) {
    after = contribute();
    if (after.status == 200) break;
    EXPECT_EQ(after.status, 500);
    ++refused;
  }
  ASSERT_EQ(after.status, 200) << "the server never came back";
  EXPECT_EQ(after.body, std::to_string(kDefaultJackpotSeed + 2000)) << "only answered contributions count";
  EXPECT_LE(refused, 2);
  // Ranks are read on connections of their own, cut by the restart too: made again.
  const Answer rank = Wait(WebRequest::PostForm(Url(server.port(), kControlPath), {{"type", "getrank"},
                                                                                   {"game", "game"},
                                                                                   {"name", "N"},
                                                                                   {"device", "after"},
                                                                                   {"exp", "5"},
                                                                                   {"level", "1"},
                                                                                   {"credit", "0"},
                                                                                   {"avatar", "-1"}}));
  EXPECT_EQ(rank.status, 200) << rank.body;
  EXPECT_NE(rank.body.find("\"Rank\":\"1\""), std::string::npos) << rank.body;
}

}  // namespace
}  // namespace slots
