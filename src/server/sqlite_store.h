// The game server's store in one SQLite file, in WAL mode with full syncs: embedded, no set
// up, a written group is on disk when it returns. Every value reaches SQLite as a bound
// parameter. A thread of its own copies the log back into the database (checkpoints) on a
// second connection, so writes seldom wait for that; once the log passes its bound, the
// writer empties it (a TRUNCATE checkpoint) after its commit, so the log never grows past a
// few commits beyond the bound however steady the writes are.
//
// The service keeps nothing between groups: it reads the rows each group touches
// (SharedStore), as it does on PostgreSQL, so players cost the server neither memory nor time
// at start. The ranking records stay in the file too, with an index in ranking order
// (experience, more first; a tie going to the smaller order) for the leaders. Only the keys
// are held in memory (RankCounts, 16 bytes a record, read from the index at open), so that a
// record's rank costs no read, with the leaders' rows until a commit changes them. One
// process owns the file; its writers take turns on one connection, and standings are read
// there between groups.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/rank_index.h"
#include "server/store.h"

struct sqlite3;

namespace slots {

class SqlStatement;

struct SqliteStoreDef {
  size_t walLimitBytes = 32u << 20;  // the log is emptied once it is larger than this
  int64_t cacheKib = 32 * 1024;      // the writers' page cache
};

class SqliteStore final : public SharedStore {
 public:
  // Opens (creating when needed) the database file. nullptr with the reason in *error when
  // it cannot be opened or is not the server's database. A file from before the ranking
  // index gets it here, once (about 2 s for a million records); then every game's keys
  // are read from it (about 0.1 s for a million).
  static std::unique_ptr<SqliteStore> Open(const std::filesystem::path& file, std::string* error = nullptr,
                                           SqliteStoreDef def = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool Load(StoreSnapshot* out, std::string* error) override;
  // Ranking records keep the order they are stored with; a new one takes the record's own.
  bool Write(const StoreChanges& changes, std::string* error) override;

  // Two writers take turns on the one connection: while one commits, the other runs its
  // group's rules.
  size_t Writers() const override { return 2; }
  bool AddPots(const std::vector<std::string>& machines, int64_t seed, std::string* error) override;
  StoreStep Begin(size_t writer, const StoreKeys& keys, StoreSnapshot* rows, std::string* error) override;
  StoreStep Commit(size_t writer, const StoreChanges& changes, const std::set<std::string>& relativePots,
                   std::map<std::string, int64_t>* potsBefore, std::string* error) override;
  StoreStep CommitPresumed(size_t writer, const StoreChanges& changes, const std::set<std::string>& relativePots,
                           std::map<std::string, int64_t>* potsBefore, std::string* error) override;
  void Abort(size_t writer) override;
  // None: standings are read on the writers' connection, between groups (see Standings).
  size_t Readers() const override { return 0; }
  bool Standings(size_t reader, const std::vector<std::pair<std::string, std::string>>& requests, size_t leaders,
                 std::vector<RankStanding>* out, std::string* error) override;
  std::string PublicIdOf(const std::string& idOrDevice) override;

 private:
  struct Statements;
  struct Reader;
  SqliteStore(sqlite3* db, SqliteStoreDef def);
  bool Exec(const char* sql, std::string* error);
  std::string DiskFull() const;
  bool Upgrade(std::string* error);
  bool LoadCounts(std::string* error);
  bool BeginWrite(std::string* error);
  bool WriteGroup(const StoreChanges& changes, bool newGetsNextOrder, const std::set<std::string>* relativePots,
                  std::map<std::string, int64_t>* potsBefore);
  bool PutRank(const RankRecord& r, bool newGetsNextOrder);
  bool AddToPots(const StoreChanges& changes, const std::set<std::string>& relativePots,
                 std::map<std::string, int64_t>* potsBefore);
  StoreStep Finish(bool wrote, std::string* error);
  void Checkpoints();
  void BoundLog();
  static int OnLogged(void* self, sqlite3* db, const char* name, int frames);

  sqlite3* db_;
  SqliteStoreDef def_;
  int64_t pageBytes_ = 4096;
  int loggedFrames_ = 0;  // in the log after the last commit (under writeMutex_)
  // Held by the writer whose transaction is open on db_: from Begin (or a Write, or a
  // CommitPresumed) to its end.
  std::mutex writeMutex_;
  std::unique_ptr<Statements> statements_;
  int64_t nextOrder_ = 1;     // the order a new ranking record gets (under writeMutex_)
  int64_t orderAtBegin_ = 1;  // the same when the open transaction began
  // Every game's ranking keys as committed (under writeMutex_), and the moves the open
  // transaction makes to them.
  std::map<std::string, RankCounts, std::less<>> counts_;
  struct Move {
    std::string game;
    bool stored;  // already stored, with the key `from`
    RankKey from, to;
  };
  std::vector<Move> moves_;  // every record the open transaction writes
  // The leading records of a game with their public ids, as last read (under writeMutex_);
  // dropped by a commit that writes one of them or a record that joins them.
  struct Leaders {
    size_t count = 0;  // asked for
    std::vector<std::pair<RankRecord, std::string>> rows;
  };
  std::map<std::string, Leaders, std::less<>> leaders_;
  std::mutex lookupMutex_;
  std::unique_ptr<Reader> lookup_;  // public ids, for pictures
  sqlite3* checkpointer_ = nullptr;
  std::thread checkpointThread_;
  std::mutex checkpointRun_;  // held while a checkpoint runs, by either connection
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopCheckpoints_ = false;
};

}  // namespace slots
