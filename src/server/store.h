// The server's storage: what the game server keeps, as plain records, behind a small
// interface. A plain Store is loaded whole at start (the server then holds everything in
// memory and is its one writer) and written in groups of changes, each group in one durable
// transaction: MemoryStore, for tests. A SharedStore keeps the records itself: nothing is
// kept in memory between groups, and each group works on the rows it locked in the database.
// SQLite (sqlite_store.h, one process on one file) and PostgreSQL (postgres/postgres_store.h,
// several processes on one database) are both.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace slots {

// One device the server knows. `secretHash` is the SHA-256 of its secret (32 bytes); the
// secret itself is kept only until the device first uses it (`pendingSecret`, 64 hex
// digits), so a reply that was lost can carry it again.
struct DeviceRecord {
  std::string device;         // the game's device identifier
  std::string publicId;       // what other players see instead of it
  std::string secretHash;     // 32 bytes
  std::string pendingSecret;  // "" once used
  int64_t contributions = 0;  // contributions of a spin's size (kMinSpinContribution), ever
  int64_t contributed = 0;    // credits of all its contributions, ever
  int64_t sinceClaim = 0;     // contributions of a spin's size since its last paid claim
  int64_t claims = 0;         // paid claims, ever
};

struct PotRecord {
  std::string machine;
  int64_t amount = 0;
};

// A paid claim: asking again with the same (device, claim) answers `amount` and pays nothing.
struct ClaimRecord {
  std::string device;
  std::string claim;
  std::string machine;
  int64_t amount = 0;
};

// A ranking record of one device in one game. `avatar` is "-1", a built-in picture's index,
// or "*" for an uploaded picture. `order` breaks ties: the smaller, the earlier the record.
struct RankRecord {
  std::string game;
  std::string device;
  std::string name;
  uint64_t exp = 0;
  int32_t level = 0;
  std::string credit;
  std::string avatar;
  int64_t order = 0;
};

// A device's wallet in server play: its session's store as text (session/server_play.h).
struct WalletRecord {
  std::string device;
  std::string state;
};

// Everything, as loaded at start.
struct StoreSnapshot {
  std::vector<DeviceRecord> devices;
  std::vector<PotRecord> pots;
  std::vector<ClaimRecord> claims;
  std::vector<RankRecord> ranks;
  std::vector<WalletRecord> wallets;
};

// One group of changes. Records replace the stored ones with the same key (device; machine;
// game and device); claims are only ever added. Later changes to the same key replace
// earlier ones in the group, so a group holds each key once.
struct StoreChanges {
  std::map<std::string, DeviceRecord> devices;
  std::map<std::string, PotRecord> pots;
  std::vector<ClaimRecord> claims;
  std::map<std::pair<std::string, std::string>, RankRecord> ranks;
  std::map<std::string, WalletRecord> wallets;

  bool empty() const { return devices.empty() && pots.empty() && claims.empty() && ranks.empty() && wallets.empty(); }
  size_t size() const { return devices.size() + pots.size() + claims.size() + ranks.size() + wallets.size(); }
};

class Store {
 public:
  virtual ~Store() = default;
  // Reads everything into *out. False with the reason in *error.
  virtual bool Load(StoreSnapshot* out, std::string* error) = 0;
  // Writes the group in one transaction and returns once it is durable. False (nothing of
  // the group written) with the reason in *error. Called from one thread at a time.
  virtual bool Write(const StoreChanges& changes, std::string* error) = 0;
};

// The rows one group of requests reads: its devices (with their wallets), the pots it claims,
// the claim identifiers it names and the ranking records it posts.
struct StoreKeys {
  std::set<std::string> devices;
  std::set<std::string> pots;
  std::set<std::pair<std::string, std::string>> claims;  // device, claim
  std::set<std::pair<std::string, std::string>> ranks;   // game, device
};

// Where a record stands in its game: the leading records with their owners' public ids,
// the record itself and its rank (1-based), read after a commit.
struct RankStanding {
  std::vector<std::pair<RankRecord, std::string>> leaders;
  RankRecord own;
  int64_t rank = 0;
};

enum class StoreStep { kDone, kRetry, kFailed };

class SharedStore : public Store {
 public:
  // How many groups can be open at once, each on its own connection (a writer). Begin,
  // Commit, Abort and Standings name theirs (0 .. Writers() - 1); each writer is used by one
  // thread at a time. Several let a process lock and read the next group while the last one
  // waits for its commit to be durable.
  virtual size_t Writers() const = 0;
  // Makes sure every machine has its pot, starting at `seed`.
  virtual bool AddPots(const std::vector<std::string>& machines, int64_t seed, std::string* error) = 0;
  // Opens a transaction, locks the rows of `keys` that exist and reads them into *rows
  // (claims only those named; pots only those in keys.pots). kRetry: a conflict with another
  // process, try the group again.
  virtual StoreStep Begin(size_t writer, const StoreKeys& keys, StoreSnapshot* rows, std::string* error) = 0;
  // Writes the group and commits it; durable when kDone. A pot in `relativePots` was not
  // locked (each writer adds to a share of the pot of its own): its record holds what the
  // group added to it, and *potsBefore gets its amount
  // just before the group's additions (also for those the group read without changing).
  // Devices not read by Begin are created, and kRetry comes back when another process
  // created one first. Ranking records new to the store get their order from the store.
  virtual StoreStep Commit(size_t writer, const StoreChanges& changes, const std::set<std::string>& relativePots,
                           std::map<std::string, int64_t>* potsBefore, std::string* error) = 0;
  // A group in one round trip, for rows the service presumed instead of reading: devices
  // that sent their secret, only contributing. Opens a transaction, adds each device record's
  // `contributions`, `contributed` and `sinceClaim` to the stored device's and clears its
  // pending secret, adds the pots (all in `relativePots`, as Commit does) and commits; durable
  // when kDone. Only where every device is stored with the record's `secretHash`: otherwise
  // nothing is written and kRetry says to run the group the locked way. `changes` holds only
  // devices and pots.
  virtual StoreStep CommitPresumed(size_t writer, const StoreChanges& changes,
                                   const std::set<std::string>& relativePots,
                                   std::map<std::string, int64_t>* potsBefore, std::string* error) = 0;
  // Ends an open transaction without writing.
  virtual void Abort(size_t writer) = 0;
  // Connections that read standings (0 .. Readers() - 1), each used by one thread at a time,
  // so that reading ranks never holds up a writer.
  virtual size_t Readers() const = 0;
  // The standing of each (game, device) record, as committed, read on one of the readers.
  virtual bool Standings(size_t reader, const std::vector<std::pair<std::string, std::string>>& requests,
                         size_t leaders, std::vector<RankStanding>* out, std::string* error) = 0;
  // The public id of a device known by its public id or its device identifier; "" when none.
  // Safe from any thread.
  virtual std::string PublicIdOf(const std::string& idOrDevice) = 0;
};

}  // namespace slots
