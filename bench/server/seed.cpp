// slots-server-seed: fills a server database for the benchmarks.
//
//   slots-server-seed --db FILE|postgresql://… --devices N [--ranks] [--seed S] [--wallet-balance B]
//
// Device i is "b<i>" with the secret of 64 decimal digits that spell i (what the benchmark
// scripts send), a billion contributions behind it (far from its claim bound) and, with
// --ranks, a record in game "game" with a random experience; with --wallet-balance, a server
// play wallet holding B (so that a long run of spins never goes broke). Writes in groups of 50,000
// (2,000 on PostgreSQL, whose pipelines are read back only at their end).
#include <openssl/evp.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <random>

#include "postgres/postgres_store.h"
#include "server/game_server.h"
#include "server/sqlite_store.h"

namespace {

std::string Sha256(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"slots-server-seed: fills a server database for the benchmarks"};
  std::string db;
  int64_t devices = 64;
  bool ranks = false;
  uint64_t seed = 1;
  app.add_option("--db", db, "database file or postgresql:// address")->required();
  app.add_option("--devices", devices, "devices to make")->check(CLI::Range(int64_t{1}, int64_t{10'000'000}));
  app.add_flag("--ranks", ranks, "a ranking record for each device");
  app.add_option("--seed", seed, "seed of the experience draws");
  double walletBalance = 0;
  app.add_option("--wallet-balance", walletBalance, "a server play wallet with this balance for each device");
  CLI11_PARSE(app, argc, argv);

  std::string error;
  const bool postgres = slots::IsPostgresAddress(db);
  std::unique_ptr<slots::Store> store;
  if (postgres) {
    store = slots::PostgresStore::Open(db, &error);
  } else {
    store = slots::SqliteStore::Open(db, &error);
  }
  const size_t group = postgres ? 2'000 : 50'000;
  if (!store) {
    std::fprintf(stderr, "slots-server-seed: %s\n", error.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::mt19937_64 random(seed);
  slots::StoreChanges changes;
  char buffer[80];
  for (int64_t i = 0; i < devices; ++i) {
    slots::DeviceRecord d;
    d.device = "b" + std::to_string(i);
    std::snprintf(buffer, sizeof buffer, "p%024llx", static_cast<unsigned long long>(i));
    d.publicId = buffer;
    std::snprintf(buffer, sizeof buffer, "%064lld", static_cast<long long>(i));
    d.secretHash = Sha256(buffer);
    d.contributions = 1'000'000'000;
    d.contributed = 5'000'000'000;
    if (ranks) {
      slots::RankRecord r;
      r.game = "game";
      r.device = d.device;
      r.name = "Player " + std::to_string(i);
      r.exp = random() % 100'000'000;
      r.level = static_cast<int32_t>(1 + r.exp / 1'000'000);
      r.credit = "6000000";
      r.avatar = "-1";
      r.order = i + 1;
      changes.ranks[{r.game, r.device}] = std::move(r);
    }
    if (walletBalance > 0) {
      std::snprintf(buffer, sizeof buffer, "{\"mm\":\"%.17g\"}", walletBalance);
      changes.wallets[d.device] = slots::WalletRecord{d.device, buffer};
    }
    changes.devices[d.device] = std::move(d);
    if (changes.size() >= group || i + 1 == devices) {
      if (!store->Write(changes, &error)) {
        std::fprintf(stderr, "slots-server-seed: %s\n", error.c_str());
        return 1;
      }
      changes = {};
    }
  }
  std::printf("seeded %lld devices%s in %.1f s\n", static_cast<long long>(devices), ranks ? " with records" : "",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
