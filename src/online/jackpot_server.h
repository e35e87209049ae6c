// The jackpot server: keeps one progressive jackpot per machine in SQLite and answers the
// game's jackpot exchange, POST "/SLOTs/PHP/jackpot.php" with the form fields
//   "name"       the machine's game identifier (1 to 64 bytes, no control characters)
//   "add"        the contribution, a decimal integer from 0 to 2147483647
//   "isJackpot"  "True" for a claim, "False" for a contribution.
// A contribution adds `add` to that machine's jackpot and answers the new amount; a claim
// adds `add`, answers the whole amount (what the player wins) and resets the jackpot to the
// seed. A machine seen for the first time starts at the seed. The reply body is the amount
// as plain decimal digits. Bad fields answer 400 with a short reason, another method 405,
// another path 404, a storage failure 500 (nothing changed).
// Every request is one transaction; every value reaches SQLite as a bound parameter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/web_server.h"

struct sqlite3;

namespace slots {

inline constexpr std::string_view kJackpotPath = "/SLOTs/PHP/jackpot.php";
inline constexpr int64_t kDefaultJackpotSeed = 5'000'000;

class JackpotStore {
 public:
  // Opens (creating when needed) the database file. nullptr with the reason in *error when
  // it cannot be opened or is not a jackpot database.
  static std::unique_ptr<JackpotStore> Open(const std::filesystem::path& file, int64_t seed,
                                            std::string* error = nullptr);
  ~JackpotStore();
  JackpotStore(const JackpotStore&) = delete;
  JackpotStore& operator=(const JackpotStore&) = delete;

  // The new amount after adding `add` (>= 0); nullopt when storage failed or the amount
  // would pass the largest 64-bit integer (nothing changed then).
  std::optional<int64_t> Contribute(std::string_view machine, int32_t add);
  // Adds `add`, then pays out: returns the amount won and leaves the jackpot at the seed.
  std::optional<int64_t> Claim(std::string_view machine, int32_t add);

  int64_t seed() const { return seed_; }

 private:
  JackpotStore(sqlite3* db, int64_t seed) : db_(db), seed_(seed) {}
  std::optional<int64_t> Apply(std::string_view machine, int32_t add, bool claim);
  bool Exec(const char* sql);

  sqlite3* db_;
  int64_t seed_;
};

// Answers one request for the jackpot path (and 404 for any other path).
HttpResponse HandleJackpotRequest(JackpotStore& store, const HttpRequest& request);

struct JackpotServerDef {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;
  std::filesystem::path database;
  int64_t seed = kDefaultJackpotSeed;
  HttpServedHook onServed;
};

// The store behind a WebServer: what the slots-server program runs.
class JackpotServer {
 public:
  explicit JackpotServer(JackpotServerDef def);
  ~JackpotServer();
  // Opens the database and starts serving. False with the reason in *error.
  bool Start(std::string* error = nullptr);
  void Stop();
  uint16_t port() const;

 private:
  JackpotServerDef def_;
  std::unique_ptr<JackpotStore> store_;
  std::unique_ptr<WebServer> server_;
};

}  // namespace slots
