// The game server's store in PostgreSQL, through libpq, for several server processes that
// share one database. Each group of requests locks and reads only the rows it touches
// (SharedStore::Begin), the server runs its rules over them, and the changes are written and
// committed in the same transaction (SharedStore::Commit) before any of the group is
// answered. Statements go out in pipelines, so a group costs two round trips whatever its
// size (pipelines are read back at their end: keep them to a few thousand statements).
// Every value reaches the database as a parameter of a prepared statement. A pot is kept
// in shares, one per live process, and a rank comes from counts the database keeps (see
// the schema in the source).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store.h"

struct pg_conn;

namespace slots {

class PostgresStore final : public SharedStore {
 public:
  // Connects (a libpq connection string or postgresql:// address) and creates the tables
  // when they are missing. nullptr with the reason in *error.
  // `writers`: the connections that run groups (at least one); `readers`: those that read
  // standings (at least one).
  static std::unique_ptr<PostgresStore> Open(const std::string& address, std::string* error = nullptr,
                                             size_t writers = 1, size_t readers = 1);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  bool Load(StoreSnapshot* out, std::string* error) override;
  bool Write(const StoreChanges& changes, std::string* error) override;

  size_t Writers() const override { return writers_.size(); }
  bool AddPots(const std::vector<std::string>& machines, int64_t seed, std::string* error) override;
  StoreStep Begin(size_t writer, const StoreKeys& keys, StoreSnapshot* rows, std::string* error) override;
  StoreStep Commit(size_t writer, const StoreChanges& changes, const std::set<std::string>& relativePots,
                   std::map<std::string, int64_t>* potsBefore, std::string* error) override;
  StoreStep CommitPresumed(size_t writer, const StoreChanges& changes, const std::set<std::string>& relativePots,
                           std::map<std::string, int64_t>* potsBefore, std::string* error) override;
  void Abort(size_t writer) override;
  size_t Readers() const override { return rankReaders_.size(); }
  bool Standings(size_t reader, const std::vector<std::pair<std::string, std::string>>& requests, size_t leaders,
                 std::vector<RankStanding>* out, std::string* error) override;
  std::string PublicIdOf(const std::string& idOrDevice) override;

 private:
  PostgresStore() = default;
  struct Pipeline;
  static constexpr int kShards = 64;
  // One connection that runs groups, with its own share of the pots.
  struct Writer {
    pg_conn* conn = nullptr;
    std::set<std::string> loaded;  // devices read by its open transaction
    int shard = 0;
  };
  static void TakeShard(Writer& w);
  // Adds the group's additions to a pot it does not lock (in the writer's share) and reads
  // the pot back; returns where the read comes back in the pipeline.
  static size_t AddToPot(Pipeline& p, const Writer& w, const std::string& machine, const StoreChanges& changes);
  // Each pot's amount before the group's additions, from the reads AddToPot placed.
  static void PotsBefore(const Pipeline& p, const std::vector<std::pair<std::string, size_t>>& reads,
                         const StoreChanges& changes, std::map<std::string, int64_t>* potsBefore);

  std::vector<Writer> writers_;
  std::vector<pg_conn*> rankReaders_;
  std::mutex readerMutex_;
  pg_conn* reader_ = nullptr;  // lookups for pictures, from the serving threads
  std::string address_;
};

}  // namespace slots
