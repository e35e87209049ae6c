// The game server's store in one SQLite file, in WAL mode with full syncs: embedded, no set
// up, a written group is on disk when Write returns. Every value reaches SQLite as a bound
// parameter. A thread of its own copies the log back into the database (checkpoints) on a
// second connection, so writes seldom wait for that; once the log passes its bound, the
// writer empties it (a TRUNCATE checkpoint) after its commit, so the log never grows past a
// few commits beyond the bound however steady the writes are.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/store.h"

struct sqlite3;

namespace slots {

class SqlStatement;

struct SqliteStoreDef {
  size_t walLimitBytes = 32u << 20;  // the log is emptied once it is larger than this
};

class SqliteStore final : public Store {
 public:
  // Opens (creating when needed) the database file. nullptr with the reason in *error when
  // it cannot be opened or is not the server's database.
  static std::unique_ptr<SqliteStore> Open(const std::filesystem::path& file, std::string* error = nullptr,
                                           SqliteStoreDef def = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool Load(StoreSnapshot* out, std::string* error) override;
  bool Write(const StoreChanges& changes, std::string* error) override;

 private:
  struct Statements;
  SqliteStore(sqlite3* db, SqliteStoreDef def);
  bool Exec(const char* sql, std::string* error);
  std::string DiskFull() const;
  void Checkpoints();
  void BoundLog();
  static int OnLogged(void* self, sqlite3* db, const char* name, int frames);

  sqlite3* db_;
  SqliteStoreDef def_;
  int64_t pageBytes_ = 4096;
  int loggedFrames_ = 0;                    // in the log after the last commit (the writer's thread only)
  std::unique_ptr<Statements> statements_;  // prepared at the first write
  sqlite3* checkpointer_ = nullptr;
  std::thread checkpointThread_;
  std::mutex checkpointRun_;  // held while a checkpoint runs, by either connection
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopCheckpoints_ = false;
};

}  // namespace slots
