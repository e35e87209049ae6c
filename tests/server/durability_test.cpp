// Durability of the real program: slots-server is killed with SIGKILL while 64 connections
// send contributions, started again, and every contribution it answered must be in its
// database, a SQLite file or a PostgreSQL database of a throw-away cluster. Loopback only; a
// few bounded rounds, each ending by itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "postgres/postgres_store.h"
#include "server/game_server.h"
#include "server/server_process.h"
#include "server/sqlite_store.h"
#include "support/pg_cluster.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

constexpr int kConnections = 64;
constexpr int kRounds = 3;
constexpr int kMaxPerConnection = 400;  // each round's requests per connection, at most
constexpr int kAdd = 5000;

// One keep-alive connection that posts contributions for its own device until the server
// goes away or its count is reached, counting the ones answered with 200.
void Load(uint16_t port, const std::string& device, std::atomic<bool>& stop, std::atomic<int64_t>* answered) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return;
  }
  std::string secret;
  std::string in;
  for (int i = 0; i < kMaxPerConnection && !stop.load(); ++i) {
    std::string body = "name=game&add=" + std::to_string(kAdd) + "&isJackpot=False&device=" + device;
    if (!secret.empty()) body += "&secret=" + secret;
    const std::string request =
        "POST /SLOTs/PHP/jackpot.php HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) break;
    size_t end = std::string::npos;
    size_t length = 0;
    bool complete = false;
    while (!complete) {
      char buffer[2048];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      in.append(buffer, static_cast<size_t>(n));
      end = in.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const size_t at = in.find("Content-Length: ");
      length = at < end ? std::stoul(in.substr(at + 16)) : 0;
      complete = in.size() >= end + 4 + length;
    }
    if (!complete) break;
    const std::string head = in.substr(0, end);
    in.erase(0, end + 4 + length);
    if (!head.starts_with("HTTP/1.1 200")) break;
    ++*answered;
    if (const size_t s = head.find("X-Device-Secret: "); s != std::string::npos) secret = head.substr(s + 17, 64);
  }
  ::close(fd);
}

class Durability : public testing::TestWithParam<std::string> {};

TEST_P(Durability, EveryAnsweredContributionSurvivesSigkillUnderLoad) {
  test::TempDir dir;
  std::string db = (dir / "game.db").string();
  if (GetParam() == "postgres") {
    test::PgCluster& cluster = test::SharedPgCluster();
    ASSERT_TRUE(cluster.ok()) << cluster.error();
    db = cluster.NewDatabase();
    ASSERT_FALSE(db.empty()) << cluster.error();
  }
  std::map<std::string, int64_t> answered;  // by device, over every round
  int64_t total = 0;
  for (int round = 0; round < kRounds; ++round) {
    // 64 devices from one address at once: no household, so the bound of new devices is lifted.
    test::ServerProcess server(db, {"--per-address-new-devices-per-hour", "0"});
    ASSERT_NE(server.port(), 0) << "the server did not start (round " << round << ")";
    std::atomic<bool> stop{false};
    std::vector<std::atomic<int64_t>> counts(kConnections);
    std::vector<std::string> devices;
    std::vector<std::thread> clients;
    for (int i = 0; i < kConnections; ++i) {
      devices.push_back("kill-" + std::to_string(round) + "-" + std::to_string(i));
      clients.emplace_back(Load, server.port(), devices.back(), std::ref(stop), &counts[static_cast<size_t>(i)]);
    }
    // Kill it mid-flight: once a good share has been answered, or after a bounded wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto sum = [&] {
      int64_t s = 0;
      for (const auto& c : counts) s += c.load();  // only decides when to kill
      return s;
    };
    while (sum() < kConnections * kMaxPerConnection / 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.Kill();
    stop = true;
    for (auto& t : clients) t.join();
    for (int i = 0; i < kConnections; ++i) {
      answered[devices[static_cast<size_t>(i)]] += counts[static_cast<size_t>(i)];
      total += counts[static_cast<size_t>(i)];
    }
  }
  ASSERT_GT(total, 0);

  // Started again, the server reads the same file after the crash.
  {
    test::ServerProcess again(db);
    ASSERT_NE(again.port(), 0) << "the server does not start on the crashed database";
  }
  std::string error;
  std::unique_ptr<Store> store;
  if (GetParam() == "postgres") {
    store = PostgresStore::Open(db, &error);
  } else {
    store = SqliteStore::Open(db, &error);
  }
  ASSERT_TRUE(store) << error;
  StoreSnapshot snapshot;
  ASSERT_TRUE(store->Load(&snapshot, &error)) << error;
  std::map<std::string, int64_t> stored;
  for (const DeviceRecord& d : snapshot.devices) stored[d.device] = d.contributions;
  for (const auto& [device, count] : answered) {
    // Each connection has at most one request in flight: at most one more than answered.
    EXPECT_GE(stored[device], count) << device << ": an answered contribution was lost";
    EXPECT_LE(stored[device], count + 1) << device;
  }
  int64_t pot = 0;
  for (const PotRecord& p : snapshot.pots) {
    if (p.machine == "game") pot = p.amount;
  }
  EXPECT_GE(pot, kDefaultJackpotSeed + total * kAdd);
  EXPECT_LE(pot, kDefaultJackpotSeed + (total + kRounds * kConnections) * kAdd);
}

std::string StoreName(const testing::TestParamInfo<std::string>& store) { return store.param; }
INSTANTIATE_TEST_SUITE_P(Stores, Durability, testing::Values("sqlite", "postgres"), StoreName);

}  // namespace
}  // namespace slots
