#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace slots {

// A prepared statement that finalises itself.
class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const char* sql) : db_(db) {
    ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
  }
  ~SqlStatement() { sqlite3_finalize(stmt_); }
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return stmt_; }
  void Text(int index, const std::string& text) {
    ok_ =
        ok_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
  }
  void Blob(int index, const std::string& bytes) {
    ok_ = ok_ &&
          sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC) == SQLITE_OK;
  }
  void Int(int index, int64_t value) { ok_ = ok_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }
  // Runs a statement that returns no rows, ready to be bound again.
  // Runs a statement that returns no rows, ready to be bound again (also after a failure).
  bool Run() {
    const bool done = ok_ && sqlite3_step(stmt_) == SQLITE_DONE;
    Reset();
    return done;
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    ok_ = stmt_ != nullptr;
  }
  std::string Column(int i) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
    return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }
  int64_t ColumnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS jackpots ("
    " machine TEXT PRIMARY KEY NOT NULL,"
    " amount INTEGER NOT NULL CHECK (amount >= 0));"
    "CREATE TABLE IF NOT EXISTS devices ("
    " device TEXT PRIMARY KEY NOT NULL,"
    " public_id TEXT NOT NULL UNIQUE,"
    " secret_hash BLOB NOT NULL,"
    " pending_secret TEXT NOT NULL,"
    " contributions INTEGER NOT NULL,"
    " contributed INTEGER NOT NULL,"
    " since_claim INTEGER NOT NULL,"
    " claims INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS claims ("
    " device TEXT NOT NULL,"
    " claim TEXT NOT NULL,"
    " machine TEXT NOT NULL,"
    " amount INTEGER NOT NULL,"
    " PRIMARY KEY (device, claim)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS ranks ("
    " game TEXT NOT NULL,"
    " device TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " exp INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " credit TEXT NOT NULL,"
    " avatar TEXT NOT NULL,"
    " ord INTEGER NOT NULL,"
    " PRIMARY KEY (game, device)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS wallets ("
    " device TEXT PRIMARY KEY NOT NULL,"
    " state TEXT NOT NULL) WITHOUT ROWID;";

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::filesystem::path& file, std::string* error,
                                               SqliteStoreDef def) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<SqliteStore> store(new SqliteStore(db, def));
  sqlite3_busy_timeout(db, 5000);
  std::string why;
  // WAL: a commit appends to the log and syncs it once. FULL: that sync happens before the
  // commit returns, so an answered request survives a crash or power loss.
  // The writer never checkpoints itself (see Checkpoints); a large page cache keeps a big
  // ranking's pages at hand.
  if (!store->Exec("PRAGMA journal_mode = WAL", &why) || !store->Exec("PRAGMA synchronous = FULL", &why) ||
      !store->Exec("PRAGMA wal_autocheckpoint = 0", &why) || !store->Exec("PRAGMA cache_size = -131072", &why) ||
      !store->Exec(kSchema, &why)) {
    if (error) *error = "cannot prepare " + file.string() + ": " + why;
    return nullptr;
  }
  {
    SqlStatement pageSize(db, "PRAGMA page_size");
    if (pageSize.ok() && sqlite3_step(pageSize.get()) == SQLITE_ROW) store->pageBytes_ = pageSize.ColumnInt(0);
  }
  // After the pragmas: wal_autocheckpoint sets a hook of its own.
  sqlite3_wal_hook(db, &SqliteStore::OnLogged, store.get());
  rc = sqlite3_open_v2(file.c_str(), &store->checkpointer_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + file.string() + " twice: " + sqlite3_errstr(rc);
    return nullptr;
  }
  sqlite3_busy_timeout(store->checkpointer_, 1000);
  // A connection that has never read does not know the file is in WAL mode, and its
  // checkpoints would do nothing: one read opens the log for it.
  if (sqlite3_exec(store->checkpointer_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    if (error) *error = "cannot read " + file.string() + " twice: " + sqlite3_errmsg(store->checkpointer_);
    return nullptr;
  }
  store->checkpointThread_ = std::thread([s = store.get()] { s->Checkpoints(); });
  return store;
}

SqliteStore::SqliteStore(sqlite3* db, SqliteStoreDef def) : db_(db), def_(def) {}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopCheckpoints_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointThread_.joinable()) checkpointThread_.join();
  statements_.reset();
  sqlite3_close(checkpointer_);
  sqlite3_close(db_);
}

// Said after a failed write when the disk (or the file's size limit) is why.
std::string SqliteStore::DiskFull() const {
  const int code = sqlite3_extended_errcode(db_);
  if (code != SQLITE_FULL && code != SQLITE_IOERR_WRITE) return "";
  return " (the disk is full? nothing of this group was written; writes go on once there is room)";
}

bool SqliteStore::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

bool SqliteStore::Load(StoreSnapshot* out, std::string* error) {
  *out = StoreSnapshot{};
  auto failed = [&](const SqlStatement& s) {
    if (error) *error = "cannot read the database: " + s.Error();
    return false;
  };
  {
    SqlStatement s(db_,
                   "SELECT device, public_id, secret_hash, pending_secret, contributions, contributed, since_claim,"
                   " claims FROM devices");
    if (!s.ok()) return failed(s);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      out->devices.push_back({s.Column(0), s.Column(1), s.Column(2), s.Column(3), s.ColumnInt(4), s.ColumnInt(5),
                              s.ColumnInt(6), s.ColumnInt(7)});
    }
  }
  {
    SqlStatement s(db_, "SELECT machine, amount FROM jackpots");
    if (!s.ok()) return failed(s);
    while (sqlite3_step(s.get()) == SQLITE_ROW) out->pots.push_back({s.Column(0), s.ColumnInt(1)});
  }
  {
    SqlStatement s(db_, "SELECT device, claim, machine, amount FROM claims");
    if (!s.ok()) return failed(s);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      out->claims.push_back({s.Column(0), s.Column(1), s.Column(2), s.ColumnInt(3)});
    }
  }
  {
    SqlStatement s(db_, "SELECT game, device, name, exp, level, credit, avatar, ord FROM ranks");
    if (!s.ok()) return failed(s);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      out->ranks.push_back({s.Column(0), s.Column(1), s.Column(2), static_cast<uint64_t>(s.ColumnInt(3)),
                            static_cast<int32_t>(s.ColumnInt(4)), s.Column(5), s.Column(6), s.ColumnInt(7)});
    }
  }
  {
    SqlStatement s(db_, "SELECT device, state FROM wallets");
    if (!s.ok()) return failed(s);
    while (sqlite3_step(s.get()) == SQLITE_ROW) out->wallets.push_back({s.Column(0), s.Column(1)});
  }
  return true;
}

struct SqliteStore::Statements {
  explicit Statements(sqlite3* db)
      : device(db,
               "INSERT INTO devices (device, public_id, secret_hash, pending_secret, contributions, contributed,"
               " since_claim, claims) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
               " ON CONFLICT (device) DO UPDATE SET secret_hash = excluded.secret_hash,"
               " pending_secret = excluded.pending_secret, contributions = excluded.contributions,"
               " contributed = excluded.contributed, since_claim = excluded.since_claim, claims = excluded.claims"),
        pot(db,
            "INSERT INTO jackpots (machine, amount) VALUES (?1, ?2)"
            " ON CONFLICT (machine) DO UPDATE SET amount = excluded.amount"),
        claim(db, "INSERT INTO claims (device, claim, machine, amount) VALUES (?1, ?2, ?3, ?4)"),
        rank(db,
             "INSERT INTO ranks (game, device, name, exp, level, credit, avatar, ord)"
             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
             " ON CONFLICT (game, device) DO UPDATE SET name = excluded.name, exp = excluded.exp,"
             " level = excluded.level, credit = excluded.credit, avatar = excluded.avatar"),
        wallet(db,
               "INSERT INTO wallets (device, state) VALUES (?1, ?2)"
               " ON CONFLICT (device) DO UPDATE SET state = excluded.state") {}
  bool ok() const { return device.ok() && pot.ok() && claim.ok() && rank.ok() && wallet.ok(); }
  SqlStatement device, pot, claim, rank, wallet;
};

bool SqliteStore::Write(const StoreChanges& changes, std::string* error) {
  if (changes.empty()) return true;
  if (!statements_) {
    statements_ = std::make_unique<Statements>(db_);
    if (!statements_->ok()) {
      if (error) *error = std::string("cannot prepare the writes: ") + sqlite3_errmsg(db_);
      statements_.reset();
      return false;
    }
  }
  Statements& st = *statements_;
  std::string why;
  if (!Exec("BEGIN IMMEDIATE", &why)) {
    if (error) *error = "cannot begin: " + why;
    return false;
  }
  auto fail = [&](SqlStatement& s) {
    if (error) *error = "cannot write: " + s.Error() + DiskFull();
    s.Reset();
    Exec("ROLLBACK", nullptr);
    return false;
  };
  for (const auto& [key, d] : changes.devices) {
    SqlStatement& s = st.device;
    s.Text(1, d.device);
    s.Text(2, d.publicId);
    s.Blob(3, d.secretHash);
    s.Text(4, d.pendingSecret);
    s.Int(5, d.contributions);
    s.Int(6, d.contributed);
    s.Int(7, d.sinceClaim);
    s.Int(8, d.claims);
    if (!s.Run()) return fail(s);
  }
  for (const auto& [key, p] : changes.pots) {
    SqlStatement& s = st.pot;
    s.Text(1, p.machine);
    s.Int(2, p.amount);
    if (!s.Run()) return fail(s);
  }
  for (const ClaimRecord& c : changes.claims) {
    SqlStatement& s = st.claim;
    s.Text(1, c.device);
    s.Text(2, c.claim);
    s.Text(3, c.machine);
    s.Int(4, c.amount);
    if (!s.Run()) return fail(s);
  }
  for (const auto& [key, r] : changes.ranks) {
    SqlStatement& s = st.rank;
    s.Text(1, r.game);
    s.Text(2, r.device);
    s.Text(3, r.name);
    s.Int(4, static_cast<int64_t>(r.exp));
    s.Int(5, r.level);
    s.Text(6, r.credit);
    s.Text(7, r.avatar);
    s.Int(8, r.order);
    if (!s.Run()) return fail(s);
  }
  for (const auto& [key, w] : changes.wallets) {
    SqlStatement& s = st.wallet;
    s.Text(1, w.device);
    s.Text(2, w.state);
    if (!s.Run()) return fail(s);
  }
  if (!Exec("COMMIT", &why)) {
    if (error) *error = "cannot commit: " + why + DiskFull();
    Exec("ROLLBACK", nullptr);
    return false;
  }
  BoundLog();
  return true;
}

int SqliteStore::OnLogged(void* self, sqlite3*, const char*, int frames) {
  static_cast<SqliteStore*>(self)->loggedFrames_ = frames;
  return SQLITE_OK;
}

// The background checkpoints copy the log into the database, but the log only starts over
// when a writer finds every frame copied, which never happens while commits keep coming.
// Past its bound the writer therefore copies what is left and truncates the log itself,
// between two commits (a few milliseconds, as most frames are copied already).
void SqliteStore::BoundLog() {
  if (static_cast<int64_t>(loggedFrames_) * (pageBytes_ + 24) <= static_cast<int64_t>(def_.walLimitBytes)) return;
  int logged = 0, copied = 0;
  // After the background checkpoint, if one runs: SQLite would refuse a second one at once.
  std::lock_guard running(checkpointRun_);
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
  if (rc == SQLITE_OK) {
    loggedFrames_ = 0;
  } else if (rc != SQLITE_BUSY) {
    std::fprintf(stderr, "slots-server: cannot empty the log: %s\n", sqlite3_errmsg(db_));
  }
}

// A second connection copies the log back into the database while the writer goes on (WAL
// allows it), so no commit waits for a checkpoint.
void SqliteStore::Checkpoints() {
  std::unique_lock lock(checkpointMutex_);
  while (!stopCheckpoints_) {
    checkpointWake_.wait_for(lock, std::chrono::milliseconds(200));
    if (stopCheckpoints_) break;
    lock.unlock();
    int logged = 0, copied = 0;
    std::unique_lock running(checkpointRun_);
    const int rc = sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    running.unlock();
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      std::fprintf(stderr, "slots-server: checkpoint failed: %s\n", sqlite3_errmsg(checkpointer_));
    }
    lock.lock();
  }
}

}  // namespace slots
