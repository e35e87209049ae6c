#include "server/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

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
  // Runs a statement that returns no rows, ready to be bound again (also after a failure).
  bool Run() {
    const bool done = ok_ && sqlite3_step(stmt_) == SQLITE_DONE;
    Reset();
    return done;
  }
  // Steps a query: true while it gives a row. Then ok() says whether it ended well; Reset
  // makes it ready to be bound again.
  bool Next() {
    if (!ok_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    ok_ = rc == SQLITE_DONE;
    return false;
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

// `neg_exp` (always -exp) turns the ranking's order (experience descending, order ascending)
// into one ascending index, so the leaders are the index's first rows and a record's place is
// a row comparison over it. It is a plain column, so that counts read the index alone (SQLite
// would read every row for a computed one). A file made before it gets the column at open.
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
    " neg_exp INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (game, device)) WITHOUT ROWID;"
    // The order the next new ranking record gets.
    "CREATE TABLE IF NOT EXISTS rank_order ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " next INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS wallets ("
    " device TEXT PRIMARY KEY NOT NULL,"
    " state TEXT NOT NULL) WITHOUT ROWID;";

constexpr const char* kDeviceColumns =
    "device, public_id, secret_hash, pending_secret, contributions, contributed, since_claim, claims";
constexpr const char* kRankColumns = "game, device, name, exp, level, credit, avatar, ord";

std::string Select(const char* columns, const char* rest) { return std::string("SELECT ") + columns + rest; }

DeviceRecord DeviceAt(const SqlStatement& s) {
  return {s.Column(0),    s.Column(1),    s.Column(2),    s.Column(3),
          s.ColumnInt(4), s.ColumnInt(5), s.ColumnInt(6), s.ColumnInt(7)};
}

RankRecord RankAt(const SqlStatement& s) {
  return {s.Column(0),
          s.Column(1),
          s.Column(2),
          static_cast<uint64_t>(s.ColumnInt(3)),
          static_cast<int32_t>(s.ColumnInt(4)),
          s.Column(5),
          s.Column(6),
          s.ColumnInt(7)};
}

}  // namespace

// Statements of the one writing connection.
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
        newPot(db, "INSERT INTO jackpots (machine, amount) VALUES (?1, ?2) ON CONFLICT DO NOTHING"),
        claim(db, "INSERT INTO claims (device, claim, machine, amount) VALUES (?1, ?2, ?3, ?4)"),
        rank(db,
             "INSERT INTO ranks (game, device, name, exp, level, credit, avatar, ord, neg_exp)"
             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, -?4)"
             " ON CONFLICT (game, device) DO UPDATE SET name = excluded.name, exp = excluded.exp,"
             " level = excluded.level, credit = excluded.credit, avatar = excluded.avatar,"
             " neg_exp = excluded.neg_exp"),
        readDevice(db, Select(kDeviceColumns, " FROM devices WHERE device = ?1").c_str()),
        readPot(db, "SELECT amount FROM jackpots WHERE machine = ?1"),
        readClaim(db, "SELECT device, claim, machine, amount FROM claims WHERE device = ?1 AND claim = ?2"),
        readRank(db, Select(kRankColumns, " FROM ranks WHERE game = ?1 AND device = ?2").c_str()),
        wallet(db,
               "INSERT INTO wallets (device, state) VALUES (?1, ?2)"
               " ON CONFLICT (device) DO UPDATE SET state = excluded.state"),
        readWallet(db, "SELECT device, state FROM wallets WHERE device = ?1"),
        addToDevice(db,
                    "UPDATE devices SET contributions = contributions + ?3, contributed = contributed + ?4,"
                    " since_claim = since_claim + ?5, pending_secret = '' WHERE device = ?1 AND secret_hash = ?2"),
        leaders(db,
                "SELECT r.game, r.device, r.name, r.exp, r.level, r.credit, r.avatar, r.ord, d.public_id"
                " FROM ranks r JOIN devices d ON d.device = r.device WHERE r.game = ?1"
                " ORDER BY r.neg_exp, r.ord LIMIT ?2"),
        setOrder(
            db,
            "INSERT INTO rank_order (id, next) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET next = excluded.next") {}
  bool ok() const {
    for (const SqlStatement* s : {&device, &pot, &newPot, &claim, &rank, &readDevice, &readPot, &readClaim, &readRank,
                                  &wallet, &readWallet, &addToDevice, &leaders, &setOrder}) {
      if (!s->ok()) return false;
    }
    return true;
  }
  SqlStatement device, pot, newPot, claim, rank;
  SqlStatement readDevice, readPot, readClaim, readRank, wallet, readWallet, addToDevice;
  SqlStatement leaders, setOrder;
};

// A connection of its own that looks up public ids (for pictures), from any thread.
struct SqliteStore::Reader {
  explicit Reader(sqlite3* handle)
      : connection{handle},
        publicId(handle,
                 "SELECT public_id FROM devices WHERE public_id = ?1"
                 " UNION ALL SELECT public_id FROM devices WHERE device = ?1 LIMIT 1") {}
  struct Connection {
    sqlite3* db;
    ~Connection() { sqlite3_close(db); }
  };
  Connection connection;  // closed after the statement
  SqlStatement publicId;
};

namespace {

// Steps a bound query through its rows; false when it failed. Ready to be bound again after.
template <class Each>
bool Rows(SqlStatement& s, Each each) {
  while (s.Next()) each(s);
  const bool ok = s.ok();
  s.Reset();
  return ok;
}

sqlite3* OpenConnection(const std::filesystem::path& file, int64_t cacheKib, std::string* error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::string cache = "PRAGMA cache_size = -" + std::to_string(cacheKib);
  if (rc != SQLITE_OK || sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open " + file.string() + " again: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::filesystem::path& file, std::string* error,
                                               SqliteStoreDef def) {
  // SQLite's memory statistics take one mutex of the whole process at every allocation, which
  // the readers' threads then wait for in turns. Only possible before SQLite starts; later
  // opens find it done.
  static std::once_flag quiet;
  std::call_once(quiet, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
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
  // The writer never checkpoints itself (see Checkpoints).
  const std::string cache = "PRAGMA cache_size = -" + std::to_string(def.cacheKib);
  if (!store->Exec("PRAGMA journal_mode = WAL", &why) || !store->Exec("PRAGMA synchronous = FULL", &why) ||
      !store->Exec("PRAGMA wal_autocheckpoint = 0", &why) || !store->Exec(cache.c_str(), &why) ||
      !store->Exec(kSchema, &why) || !store->Upgrade(&why) || !store->LoadCounts(&why)) {
    if (error) *error = "cannot prepare " + file.string() + ": " + why;
    return nullptr;
  }
  {
    SqlStatement pageSize(db, "PRAGMA page_size");
    if (pageSize.ok() && sqlite3_step(pageSize.get()) == SQLITE_ROW) store->pageBytes_ = pageSize.ColumnInt(0);
  }
  // After the pragmas: wal_autocheckpoint sets a hook of its own.
  sqlite3_wal_hook(db, &SqliteStore::OnLogged, store.get());
  sqlite3* lookup = OpenConnection(file, 1024, error);
  if (!lookup) return nullptr;
  store->lookup_ = std::make_unique<Reader>(lookup);
  if (!store->lookup_->publicId.ok()) {
    if (error) *error = "cannot prepare the reads: " + std::string(sqlite3_errmsg(lookup));
    return nullptr;
  }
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
  lookup_.reset();
  statements_.reset();
  sqlite3_close(checkpointer_);
  sqlite3_close(db_);
}

// A file from before the rank counts: the order's column, the index and the counts. Then
// the order the next new record gets.
bool SqliteStore::Upgrade(std::string* error) {
  bool hasColumn = false;
  {
    SqlStatement s(db_, "SELECT count(*) FROM pragma_table_info('ranks') WHERE name = 'neg_exp'");
    if (!Rows(s, [&](const SqlStatement& row) { hasColumn = row.ColumnInt(0) > 0; })) {
      if (error) *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  if (!hasColumn && (!Exec("ALTER TABLE ranks ADD COLUMN neg_exp INTEGER NOT NULL DEFAULT 0", error) ||
                     !Exec("UPDATE ranks SET neg_exp = -exp", error)))
    return false;
  if (!Exec("CREATE INDEX IF NOT EXISTS ranks_standing ON ranks (game, neg_exp, ord)", error)) return false;
  statements_ = std::make_unique<Statements>(db_);
  if (!statements_->ok()) {
    if (error) *error = std::string("cannot prepare the writes: ") + sqlite3_errmsg(db_);
    return false;
  }
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool stored = false;
  bool ok;
  {
    SqlStatement s(db_, "SELECT next FROM rank_order");
    ok = Rows(s, [&](const SqlStatement& row) {
      nextOrder_ = row.ColumnInt(0);
      stored = true;
    });
  }
  if (ok && !stored) {
    SqlStatement s(db_, "SELECT coalesce(max(ord), 0) + 1 FROM ranks");
    ok = Rows(s, [&](const SqlStatement& row) { nextOrder_ = row.ColumnInt(0); });
    statements_->setOrder.Int(1, nextOrder_);
    ok = ok && statements_->setOrder.Run();
  }
  if (ok && Exec("COMMIT", error)) return true;
  if (!ok && error) *error = sqlite3_errmsg(db_);
  Exec("ROLLBACK", nullptr);
  return false;
}

// Every game's keys, in ranking order from the index: about 0.1 s for a million records.
bool SqliteStore::LoadCounts(std::string* error) {
  counts_.clear();
  SqlStatement s(db_, "SELECT game, neg_exp, ord FROM ranks ORDER BY game, neg_exp, ord");
  RankCounts* counts = nullptr;
  std::string game;
  const bool ok = Rows(s, [&](const SqlStatement& row) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 0));
    const std::string_view g =
        text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(row.get(), 0))) : std::string_view();
    if (!counts || g != game) {
      game = g;
      counts = &counts_[game];
    }
    counts->Append({static_cast<uint64_t>(-row.ColumnInt(1)), row.ColumnInt(2)});
  });
  if (!ok && error) *error = sqlite3_errmsg(db_);
  return ok;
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
  std::lock_guard lock(writeMutex_);
  *out = StoreSnapshot{};
  SqlStatement devices(db_, Select(kDeviceColumns, " FROM devices").c_str());
  SqlStatement pots(db_, "SELECT machine, amount FROM jackpots");
  SqlStatement claims(db_, "SELECT device, claim, machine, amount FROM claims");
  SqlStatement ranks(db_, Select(kRankColumns, " FROM ranks").c_str());
  SqlStatement wallets(db_, "SELECT device, state FROM wallets");
  const bool ok = Rows(devices, [&](const SqlStatement& s) { out->devices.push_back(DeviceAt(s)); }) &&
                  Rows(pots,
                       [&](const SqlStatement& s) {
                         out->pots.push_back({s.Column(0), s.ColumnInt(1)});
                       }) &&
                  Rows(claims,
                       [&](const SqlStatement& s) {
                         out->claims.push_back({s.Column(0), s.Column(1), s.Column(2), s.ColumnInt(3)});
                       }) &&
                  Rows(ranks, [&](const SqlStatement& s) { out->ranks.push_back(RankAt(s)); }) &&
                  Rows(wallets, [&](const SqlStatement& s) {
                    out->wallets.push_back({s.Column(0), s.Column(1)});
                  });
  if (!ok && error) *error = std::string("cannot read the database: ") + sqlite3_errmsg(db_);
  return ok;
}

// Writes a record; its key moves in the counts once the transaction commits. A record
// already stored keeps its order; a new one gets the store's next (`newGetsNextOrder`) or
// its own.
bool SqliteStore::PutRank(const RankRecord& r, bool newGetsNextOrder) {
  Statements& st = *statements_;
  bool stored = false;
  uint64_t oldExp = 0;
  int64_t order = 0;
  st.readRank.Text(1, r.game);
  st.readRank.Text(2, r.device);
  if (!Rows(st.readRank, [&](const SqlStatement& s) {
        stored = true;
        oldExp = static_cast<uint64_t>(s.ColumnInt(3));
        order = s.ColumnInt(7);
      }))
    return false;
  if (!stored) {
    order = newGetsNextOrder ? nextOrder_++ : r.order;
    nextOrder_ = std::max(nextOrder_, order + 1);
  }
  SqlStatement& s = st.rank;
  s.Text(1, r.game);
  s.Text(2, r.device);
  s.Text(3, r.name);
  s.Int(4, static_cast<int64_t>(r.exp));
  s.Int(5, r.level);
  s.Text(6, r.credit);
  s.Text(7, r.avatar);
  s.Int(8, order);
  if (!s.Run()) return false;
  moves_.push_back({r.game, stored, {oldExp, order}, {r.exp, order}});
  return true;
}

// The group's pots by name. A pot in relativePots was not read before: what the group added
// lands on the stored amount, and *potsBefore gets the amount before it.
bool SqliteStore::AddToPots(const StoreChanges& changes, const std::set<std::string>& relativePots,
                            std::map<std::string, int64_t>* potsBefore) {
  Statements& st = *statements_;
  potsBefore->clear();
  std::set<std::string> pots = relativePots;
  for (const auto& [machine, pot] : changes.pots) pots.insert(machine);
  for (const std::string& m : pots) {
    const auto change = changes.pots.find(m);
    int64_t amount = change != changes.pots.end() ? change->second.amount : 0;
    if (relativePots.count(m)) {
      int64_t before = 0;
      st.readPot.Text(1, m);
      if (!Rows(st.readPot, [&](const SqlStatement& row) { before = row.ColumnInt(0); })) return false;
      if (before > std::numeric_limits<int64_t>::max() - amount) return false;
      (*potsBefore)[m] = before;
      if (change == changes.pots.end()) continue;
      amount += before;
    } else if (change == changes.pots.end()) {
      continue;
    }
    st.pot.Text(1, m);
    st.pot.Int(2, amount);
    if (!st.pot.Run()) return false;
  }
  return true;
}

bool SqliteStore::WriteGroup(const StoreChanges& changes, bool newGetsNextOrder,
                             const std::set<std::string>* relativePots, std::map<std::string, int64_t>* potsBefore) {
  Statements& st = *statements_;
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
    if (!s.Run()) return false;
  }
  for (const ClaimRecord& c : changes.claims) {
    SqlStatement& s = st.claim;
    s.Text(1, c.device);
    s.Text(2, c.claim);
    s.Text(3, c.machine);
    s.Int(4, c.amount);
    if (!s.Run()) return false;
  }
  if (relativePots) {
    if (!AddToPots(changes, *relativePots, potsBefore)) return false;
  } else {
    for (const auto& [key, p] : changes.pots) {
      st.pot.Text(1, p.machine);
      st.pot.Int(2, p.amount);
      if (!st.pot.Run()) return false;
    }
  }
  for (const auto& [key, w] : changes.wallets) {
    st.wallet.Text(1, w.device);
    st.wallet.Text(2, w.state);
    if (!st.wallet.Run()) return false;
  }
  const int64_t order = nextOrder_;
  for (const auto& [key, r] : changes.ranks) {
    if (!PutRank(r, newGetsNextOrder)) return false;
  }
  if (nextOrder_ == order) return true;
  st.setOrder.Int(1, nextOrder_);
  return st.setOrder.Run();
}

// Opens the writer's transaction; the writer then holds the connection until Finish or Abort.
bool SqliteStore::BeginWrite(std::string* error) {
  writeMutex_.lock();
  orderAtBegin_ = nextOrder_;
  std::string why;
  if (Exec("BEGIN IMMEDIATE", &why)) return true;
  if (error) *error = "cannot begin: " + why + DiskFull();
  writeMutex_.unlock();
  return false;
}

// Commits what the open transaction wrote (`wrote`), or rolls it back, and lets the next
// writer in.
StoreStep SqliteStore::Finish(bool wrote, std::string* error) {
  std::string why;
  bool done = false;
  if (!wrote) {
    why = "cannot write: " + std::string(sqlite3_errmsg(db_)) + DiskFull();
  } else if (!Exec("COMMIT", &why)) {
    why = "cannot commit: " + why + DiskFull();
  } else {
    done = true;
  }
  if (done) {
    for (const Move& m : moves_) {
      // A record that is, or was, among the cached leaders (or a board that is not full)
      // makes them be read again.
      if (auto board = leaders_.find(m.game); board != leaders_.end()) {
        const auto& rows = board->second.rows;
        const auto last = rows.empty() ? RankKey{} : RankKey{rows.back().first.exp, rows.back().first.order};
        if (rows.size() < board->second.count || !RankKeyBefore{}(last, m.to) ||
            (m.stored && !RankKeyBefore{}(last, m.from)))
          leaders_.erase(board);
      }
      if (m.stored && m.from == m.to) continue;
      RankCounts& counts = counts_[m.game];
      if (m.stored) counts.Erase(m.from);
      counts.Insert(m.to);
    }
    moves_.clear();
    BoundLog();
  } else {
    moves_.clear();
    Exec("ROLLBACK", nullptr);
    nextOrder_ = orderAtBegin_;
    if (error) *error = why;
  }
  writeMutex_.unlock();
  return done ? StoreStep::kDone : StoreStep::kFailed;
}

bool SqliteStore::Write(const StoreChanges& changes, std::string* error) {
  if (changes.empty()) return true;
  if (!BeginWrite(error)) return false;
  return Finish(WriteGroup(changes, false, nullptr, nullptr), error) == StoreStep::kDone;
}

bool SqliteStore::AddPots(const std::vector<std::string>& machines, int64_t seed, std::string* error) {
  if (!BeginWrite(error)) return false;
  bool ok = true;
  for (const std::string& m : machines) {
    statements_->newPot.Text(1, m);
    statements_->newPot.Int(2, seed);
    ok = ok && statements_->newPot.Run();
  }
  return Finish(ok, error) == StoreStep::kDone;
}

StoreStep SqliteStore::Begin(size_t, const StoreKeys& keys, StoreSnapshot* rows, std::string* error) {
  *rows = StoreSnapshot{};
  if (!BeginWrite(error)) return StoreStep::kFailed;
  Statements& st = *statements_;
  bool ok = true;
  for (const std::string& device : keys.devices) {
    st.readDevice.Text(1, device);
    ok = ok && Rows(st.readDevice, [&](const SqlStatement& s) { rows->devices.push_back(DeviceAt(s)); });
    st.readWallet.Text(1, device);
    ok = ok && Rows(st.readWallet, [&](const SqlStatement& s) { rows->wallets.push_back({s.Column(0), s.Column(1)}); });
  }
  for (const std::string& machine : keys.pots) {
    st.readPot.Text(1, machine);
    ok = ok && Rows(st.readPot, [&](const SqlStatement& s) { rows->pots.push_back({machine, s.ColumnInt(0)}); });
  }
  for (const auto& [device, claim] : keys.claims) {
    st.readClaim.Text(1, device);
    st.readClaim.Text(2, claim);
    ok = ok && Rows(st.readClaim, [&](const SqlStatement& s) {
           rows->claims.push_back({s.Column(0), s.Column(1), s.Column(2), s.ColumnInt(3)});
         });
  }
  for (const auto& [game, device] : keys.ranks) {
    st.readRank.Text(1, game);
    st.readRank.Text(2, device);
    ok = ok && Rows(st.readRank, [&](const SqlStatement& s) { rows->ranks.push_back(RankAt(s)); });
  }
  if (ok) return StoreStep::kDone;
  if (error) *error = std::string("cannot read the database: ") + sqlite3_errmsg(db_);
  Exec("ROLLBACK", nullptr);
  writeMutex_.unlock();
  return StoreStep::kFailed;
}

StoreStep SqliteStore::Commit(size_t, const StoreChanges& changes, const std::set<std::string>& relativePots,
                              std::map<std::string, int64_t>* potsBefore, std::string* error) {
  return Finish(WriteGroup(changes, true, &relativePots, potsBefore), error);
}

StoreStep SqliteStore::CommitPresumed(size_t, const StoreChanges& changes, const std::set<std::string>& relativePots,
                                      std::map<std::string, int64_t>* potsBefore, std::string* error) {
  if (!BeginWrite(error)) return StoreStep::kFailed;
  Statements& st = *statements_;
  for (const auto& [key, d] : changes.devices) {
    SqlStatement& s = st.addToDevice;
    s.Text(1, d.device);
    s.Blob(2, d.secretHash);
    s.Int(3, d.contributions);
    s.Int(4, d.contributed);
    s.Int(5, d.sinceClaim);
    if (!s.Run()) return Finish(false, error);
    if (sqlite3_changes(db_) != 1) {
      Finish(false, nullptr);
      if (error) *error = "a device is not as presumed";
      return StoreStep::kRetry;
    }
  }
  return Finish(AddToPots(changes, relativePots, potsBefore), error);
}

void SqliteStore::Abort(size_t) {
  Exec("ROLLBACK", nullptr);
  moves_.clear();
  nextOrder_ = orderAtBegin_;
  writeMutex_.unlock();
}

// On the writer's connection, between two groups: its pages are at hand, and the counts and
// the cached leaders are those of the last commit, as the rows are.
bool SqliteStore::Standings(size_t, const std::vector<std::pair<std::string, std::string>>& requests, size_t leaders,
                            std::vector<RankStanding>* out, std::string* error) {
  out->assign(requests.size(), RankStanding{});
  if (requests.empty()) return true;
  std::lock_guard lock(writeMutex_);
  Statements& st = *statements_;
  for (size_t i = 0; i < requests.size(); ++i) {
    const auto& [game, device] = requests[i];
    RankStanding& s = (*out)[i];
    bool ok = true;
    auto board = leaders_.find(game);
    if (board == leaders_.end() || board->second.count != leaders) {
      Leaders read{leaders, {}};
      st.leaders.Text(1, game);
      st.leaders.Int(2, static_cast<int64_t>(leaders));
      ok = Rows(st.leaders, [&](const SqlStatement& row) { read.rows.emplace_back(RankAt(row), row.Column(8)); });
      board = leaders_.insert_or_assign(game, std::move(read)).first;
    }
    s.leaders = board->second.rows;
    bool found = false;
    st.readRank.Text(1, game);
    st.readRank.Text(2, device);
    ok = ok && Rows(st.readRank, [&](const SqlStatement& row) {
           s.own = RankAt(row);
           found = true;
         });
    if (!ok || !found) {
      if (error)
        *error = ok ? "a posted record is missing" : "cannot read the ranking: " + std::string(sqlite3_errmsg(db_));
      return false;
    }
    const auto counts = counts_.find(game);
    s.rank = 1 + (counts == counts_.end() ? 0 : counts->second.Before({s.own.exp, s.own.order}));
  }
  return true;
}

std::string SqliteStore::PublicIdOf(const std::string& idOrDevice) {
  std::lock_guard lock(lookupMutex_);
  std::string publicId;
  lookup_->publicId.Text(1, idOrDevice);
  Rows(lookup_->publicId, [&](const SqlStatement& row) { publicId = row.Column(0); });
  return publicId;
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
