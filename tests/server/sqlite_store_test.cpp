// The SQLite store's disk: its log stays bounded under steady commits, and a full disk
// refuses writes clearly, keeps everything written before, and takes writes again once there
// is room. And a file written before the ranking index ranks as it did.
#include "server/sqlite_store.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "server/game_server.h"

#include "support/temp_dir.h"

namespace slots {
namespace {

// A device change of about a page, as a spin's contribution writes.
StoreChanges Spin(int i) {
  StoreChanges c;
  DeviceRecord& d = c.devices["device-" + std::to_string(i % 97)];
  d.device = "device-" + std::to_string(i % 97);
  d.publicId = "p" + std::to_string(i % 97);
  d.secretHash = std::string(32, 's');
  d.contributions = i;
  d.contributed = 5000LL * i;
  c.pots["game"] = PotRecord{"game", 5'000'000 + 5000LL * i};
  return c;
}

uintmax_t LogBytes(const std::filesystem::path& db) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(db.string() + "-wal", ec);
  return ec ? 0 : size;
}

TEST(SqliteStore, TheLogStaysBoundedUnderSteadyCommits) {
  test::TempDir dir;
  SqliteStoreDef def;
  def.walLimitBytes = 64 * 1024;
  std::string error;
  auto store = SqliteStore::Open(dir / "game.db", &error, def);
  ASSERT_NE(store, nullptr) << error;
  // Commits back to back, faster than the background checkpoints come: without a bound the
  // log holds every one of them (a few MB here, gigabytes under real load).
  uintmax_t largest = 0;
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(store->Write(Spin(i), &error)) << error;
    largest = std::max(largest, LogBytes(dir / "game.db"));
  }
  EXPECT_LE(largest, def.walLimitBytes + 32 * 1024);  // the bound, and the commit that passed it

  StoreSnapshot snapshot;
  store.reset();
  store = SqliteStore::Open(dir / "game.db", &error, def);
  ASSERT_TRUE(store->Load(&snapshot, &error)) << error;
  ASSERT_EQ(snapshot.pots.size(), 1u);
  EXPECT_EQ(snapshot.pots[0].amount, 5'000'000 + 5000LL * 399);
  EXPECT_EQ(snapshot.devices.size(), 97u);
}

// The file size limit of the process stands in for a full disk: writes past it fail the
// way a full file system makes them fail.
TEST(SqliteStore, AFullDiskRefusesClearlyLosesNothingAndWritesAgainOnceThereIsRoom) {
  test::TempDir dir;
  SqliteStoreDef def;
  def.walLimitBytes = 16 * 1024 * 1024;  // the log may grow: the "disk" fills first
  std::string error;
  auto store = SqliteStore::Open(dir / "game.db", &error, def);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->Write(Spin(1), &error)) << error;

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit full = before;
  full.rlim_cur = 256 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  int refused = 0;
  int written = 1;
  for (int i = 2; i < 400 && refused == 0; ++i) {
    if (store->Write(Spin(i), &error)) {
      written = i;
    } else {
      ++refused;
    }
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  ASSERT_EQ(refused, 1) << "the small limit was never reached";
  EXPECT_NE(error.find("the disk is full"), std::string::npos) << error;

  StoreSnapshot snapshot;
  ASSERT_TRUE(store->Load(&snapshot, &error)) << error;
  ASSERT_EQ(snapshot.pots.size(), 1u);
  EXPECT_EQ(snapshot.pots[0].amount, 5'000'000 + 5000LL * written);  // every acknowledged write

  // Room again: the same store writes on, and what it wrote survives a reopening.
  ASSERT_TRUE(store->Write(Spin(1000), &error)) << error;
  store.reset();
  store = SqliteStore::Open(dir / "game.db", &error, def);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->Load(&snapshot, &error)) << error;
  EXPECT_EQ(snapshot.pots[0].amount, 5'000'000 + 5000LL * 1000);
}

// A file as the server wrote it before the ranking index (its tables, no more): opened, it
// gets its index, its key counts and its next order, and answers as before.
TEST(SqliteStore, AFileFromBeforeTheRankingIndexRanksAsBefore) {
  test::TempDir dir;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "game.db").c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE jackpots (machine TEXT PRIMARY KEY NOT NULL, amount INTEGER NOT NULL CHECK (amount >= 0));"
        "CREATE TABLE devices (device TEXT PRIMARY KEY NOT NULL, public_id TEXT NOT NULL UNIQUE,"
        " secret_hash BLOB NOT NULL, pending_secret TEXT NOT NULL, contributions INTEGER NOT NULL,"
        " contributed INTEGER NOT NULL, since_claim INTEGER NOT NULL, claims INTEGER NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE claims (device TEXT NOT NULL, claim TEXT NOT NULL, machine TEXT NOT NULL,"
        " amount INTEGER NOT NULL, PRIMARY KEY (device, claim)) WITHOUT ROWID;"
        "CREATE TABLE ranks (game TEXT NOT NULL, device TEXT NOT NULL, name TEXT NOT NULL, exp INTEGER NOT NULL,"
        " level INTEGER NOT NULL, credit TEXT NOT NULL, avatar TEXT NOT NULL, ord INTEGER NOT NULL,"
        " PRIMARY KEY (game, device)) WITHOUT ROWID;";
    // d0..d5 with exp 40, 10, 40, 30, 10, 20 and orders 3, 1, 7, 2, 9, 4 (written out of order):
    // the ranking is d0 (40, 3), d2 (40, 7), d3 (30), d5 (20), d1 (10, 1), d4 (10, 9).
    const int exps[] = {40, 10, 40, 30, 10, 20};
    const int orders[] = {3, 1, 7, 2, 9, 4};
    for (int i = 0; i < 6; ++i) {
      const std::string d = "d" + std::to_string(i);
      sql +=
          "INSERT INTO devices VALUES ('" + d + "', 'p" + d + "', x'00', '" + std::string(64, 'a') + "', 0, 0, 0, 0);";
      sql += "INSERT INTO ranks VALUES ('game', '" + d + "', 'N" + d + "', " + std::to_string(exps[i]) +
             ", 1, '0', '-1', " + std::to_string(orders[i]) + ");";
    }
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::string error;
  auto store = SqliteStore::Open(dir / "game.db", &error);
  ASSERT_TRUE(store) << error;
  GameServiceDef def;
  def.leaders = 2;
  auto service = std::make_unique<GameService>(def, *store);
  ASSERT_TRUE(service->Load());
  // Each asks with the experience it has, so nothing moves; the answer's last row is its own.
  auto ask = [&](const std::string& device, int exp) {
    HttpRequest request;
    request.method = "POST";
    request.path = std::string(kControlPath);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "type=getrank&game=game&name=N" + device + "&device=" + device + "&exp=" + std::to_string(exp) +
                   "&level=1&credit=0&avatar=-1";
    HttpResponse answer;
    service->Handle(request, [&](HttpResponse r) { answer = std::move(r); });
    service->Flush();
    EXPECT_EQ(answer.status, 200) << answer.body;
    return nlohmann::json::parse(answer.body)["Items"];
  };
  const auto leaders = ask("d4", 10);
  ASSERT_EQ(leaders.size(), 3u);
  EXPECT_EQ(leaders[0]["Name"], "Nd0");
  EXPECT_EQ(leaders[1]["Name"], "Nd2");
  EXPECT_EQ(leaders[2]["Rank"], "6");
  EXPECT_EQ(ask("d1", 10).back()["Rank"], "5");
  EXPECT_EQ(ask("d5", 20).back()["Rank"], "4");
  // A new record comes after every stored order: a tie with d0 and d2 ranks it third.
  EXPECT_EQ(ask("new", 40).back()["Rank"], "3");
  // And it all holds once the file is opened again.
  service.reset();
  store.reset();
  store = SqliteStore::Open(dir / "game.db", &error);
  ASSERT_TRUE(store) << error;
  service = std::make_unique<GameService>(def, *store);
  ASSERT_TRUE(service->Load());
  EXPECT_EQ(ask("d3", 30).back()["Rank"], "4");
  EXPECT_EQ(ask("new", 40).back()["Rank"], "3");
  StoreSnapshot snapshot;
  ASSERT_TRUE(store->Load(&snapshot, &error)) << error;
  std::map<std::string, int64_t> orders;
  for (const RankRecord& r : snapshot.ranks) orders[r.device] = r.order;
  EXPECT_EQ(orders["new"], 10);
  EXPECT_EQ(orders["d4"], 9);
}

}  // namespace
}  // namespace slots
