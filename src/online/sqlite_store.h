// The game server's store in one SQLite file, in WAL mode with full syncs: embedded, no set
// up, a written group is on disk when Write returns. Every value reaches SQLite as a bound
// parameter.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "online/store.h"

struct sqlite3;

namespace slots {

class SqliteStore final : public Store {
 public:
  // Opens (creating when needed) the database file. nullptr with the reason in *error when
  // it cannot be opened or is not the server's database.
  static std::unique_ptr<SqliteStore> Open(const std::filesystem::path& file, std::string* error = nullptr);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool Load(StoreSnapshot* out, std::string* error) override;
  bool Write(const StoreChanges& changes, std::string* error) override;

 private:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql, std::string* error);

  sqlite3* db_;
};

}  // namespace slots
