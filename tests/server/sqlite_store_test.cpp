// The SQLite store's disk: its log stays bounded under steady commits, and a full disk
// refuses writes clearly, keeps everything written before, and takes writes again once there
// is room.
#include "server/sqlite_store.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace slots
