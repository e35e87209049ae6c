/*
 * Serves the jackpot form over HTTP and keeps each machine's amount in one SQLite row. A request
 * passes from the web server's handler into HandleJackpotRequest, which checks it completely
 * before the store is touched. Contribute and Claim then share Apply, one transaction that reads,
 * adds and writes back. Failures below come up as nullopt and leave as a 500. JackpotServer owns
 * both the store and the web server, and since the handler holds a bare pointer to the store, the
 * store must be opened first and released last.
 */
#include "online/jackpot_server.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <map>

namespace slots {
namespace {

constexpr size_t kMaxMachineName = 64;

// A prepared statement that finalises itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, which sqlite3_finalize accepts. ok_ only ever goes from
  // true to false afterwards: each bind is skipped once something has failed, so one check of ok()
  // before stepping covers the prepare and all binds.
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return stmt_; }
  void BindText(int index, std::string_view text) {
    // The length is passed because a string_view need not end in a null byte, and SQLITE_TRANSIENT
    // makes SQLite copy the text, so the view may die before the step.
    ok_ = ok_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  void BindInt64(int index, int64_t value) { ok_ = ok_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

HttpResponse Plain(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

bool ContentTypeIsForm(std::string_view type) {
  // Without a ';' find gives npos and substr keeps the whole text; with one,
  // "application/x-www-form-urlencoded; charset=utf-8" loses its parameters.
  std::string_view base = type.substr(0, type.find(';'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  // Sizes are compared first because std::equal reads as many characters of kForm as base has.
  // Only the request's side is lowered, so kForm must stay in lower case.
  return base.size() == kForm.size() && std::equal(base.begin(), base.end(), kForm.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool ValidMachineName(std::string_view name) {
  if (name.empty() || name.size() > kMaxMachineName) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20;
    // the cast lets such names through.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Plain decimal digits (no sign, no spaces) within 0..INT32_MAX.
std::optional<int32_t> ParseAdd(std::string_view text) {
  // Ten digits are as many as INT32_MAX has, and 9999999999 still fits the int64_t, so the range
  // check below sees the true value: "2147483647" passes and "2147483648" does not. Leading zeros
  // count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

std::unique_ptr<JackpotStore> JackpotStore::Open(const std::filesystem::path& file, int64_t seed, std::string* error) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX leaves the connection without a lock of its own, so two threads must not
  // use one store at the same time.
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // SQLite usually hands back a handle even when opening fails; it carries the message read
    // above and still has to be closed.
    sqlite3_close(db);
    return nullptr;
  }
  // From here the store owns db, so the early return below closes it through the destructor, after
  // the error text has been copied.
  std::unique_ptr<JackpotStore> store(new JackpotStore(db, seed));
  // A lock held by another connection is waited for up to five seconds before a statement fails.
  sqlite3_busy_timeout(db, 5000);
  // Every answered request is on disk before its reply leaves.
  if (!store->Exec("PRAGMA synchronous = FULL") ||
      !store->Exec("CREATE TABLE IF NOT EXISTS jackpots ("
                   " machine TEXT PRIMARY KEY NOT NULL,"
                   " amount INTEGER NOT NULL CHECK (amount >= 0))")) {
    if (error) *error = "cannot prepare " + file.string() + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  return store;
}

JackpotStore::~JackpotStore() { sqlite3_close(db_); }

bool JackpotStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<int64_t> JackpotStore::Contribute(std::string_view machine, int32_t add) { return Apply(machine, add, false); }

std::optional<int64_t> JackpotStore::Claim(std::string_view machine, int32_t add) { return Apply(machine, add, true); }

std::optional<int64_t> JackpotStore::Apply(std::string_view machine, int32_t add, bool claim) {
  // The overflow test further down relies on add not being negative.
  if (add < 0) return std::nullopt;
  // IMMEDIATE takes the write lock before the read. No other connection can then change the amount
  // between the SELECT and the write, which would lose a contribution or pay one pot twice.
  if (!Exec("BEGIN IMMEDIATE")) return std::nullopt;
  auto fail = [&]() -> std::optional<int64_t> {
    Exec("ROLLBACK");
    return std::nullopt;
  };

  // Stays as it is when the SELECT finds no row, so a new machine starts at the seed without a
  // separate insert.
  int64_t amount = seed_;
  {
    // The inner scope finalises this statement before the write and the COMMIT, so no open read
    // outlasts the transaction.
    Statement read(db_, "SELECT amount FROM jackpots WHERE machine = ?1");
    read.BindText(1, machine);
    if (!read.ok()) return fail();
    int rc = sqlite3_step(read.get());
    if (rc == SQLITE_ROW) {
      amount = sqlite3_column_int64(read.get(), 0);
    } else if (rc != SQLITE_DONE) {
      return fail();
    }
  }
  // Compared by subtraction, since amount + add could itself overflow.
  if (amount > std::numeric_limits<int64_t>::max() - add) return fail();
  amount += add;
  // With 5,000,000 in the pot, a seed of 5,000,000 and an add of 5,000, both kinds of request
  // return 5,005,000; a contribution stores that amount, a claim stores 5,000,000.
  const int64_t stored = claim ? seed_ : amount;

  Statement write(db_,
                  "INSERT INTO jackpots (machine, amount) VALUES (?1, ?2)"
                  " ON CONFLICT (machine) DO UPDATE SET amount = excluded.amount");
  write.BindText(1, machine);
  write.BindInt64(2, stored);
  if (!write.ok() || sqlite3_step(write.get()) != SQLITE_DONE) return fail();
  // The amount is returned only after the commit succeeds, so no answer reports a change that was
  // not kept.
  if (!Exec("COMMIT")) return fail();
  return amount;
}

HttpResponse HandleJackpotRequest(JackpotStore& store, const HttpRequest& request) {
  if (request.path != kJackpotPath) return Plain(404, "not found\n");
  if (request.method != "POST") {
    HttpResponse r = Plain(405, "POST only\n");
    r.headers.emplace_back("Allow", "POST");
    return r;
  }
  if (!ContentTypeIsForm(request.header("Content-Type"))) return Plain(415, "send an urlencoded form\n");
  auto fields = DecodeForm(request.body);
  if (!fields) return Plain(400, "badly encoded form\n");

  std::map<std::string, std::string, std::less<>> known;
  for (auto& [name, value] : *fields) {
    // Unknown fields are skipped, even repeated ones, while a second "add" or other known field is
    // refused rather than one of the two being picked.
    if (name != "name" && name != "add" && name != "isJackpot") continue;
    if (!known.emplace(name, value).second) return Plain(400, "field \"" + name + "\" given twice\n");
  }
  for (const char* name : {"name", "add", "isJackpot"}) {
    if (known.find(name) == known.end()) return Plain(400, std::string("missing field \"") + name + "\"\n");
  }
  // All three names are present by now, so operator[] inserts nothing.
  const std::string& machine = known["name"];
  if (!ValidMachineName(machine)) return Plain(400, "bad \"name\"\n");
  std::optional<int32_t> add = ParseAdd(known["add"]);
  if (!add) return Plain(400, "bad \"add\"\n");
  const std::string& isJackpot = known["isJackpot"];
  if (isJackpot != "True" && isJackpot != "False") return Plain(400, "bad \"isJackpot\"\n");

  std::optional<int64_t> amount = isJackpot == "True" ? store.Claim(machine, *add) : store.Contribute(machine, *add);
  // Also the answer when the sum would pass the 64-bit limit.
  if (!amount) return Plain(500, "storage failed\n");
  return Plain(200, std::to_string(*amount));
}

JackpotServer::JackpotServer(JackpotServerDef def) : def_(std::move(def)) {}

JackpotServer::~JackpotServer() { Stop(); }

bool JackpotServer::Start(std::string* error) {
  store_ = JackpotStore::Open(def_.database, def_.seed, error);
  if (!store_) return false;
  WebServerDef web;
  web.bindAddress = def_.bindAddress;
  web.port = def_.port;
  web.maxBodyBytes = 4096;  // the jackpot form is a few dozen bytes
  web.onServed = def_.onServed;
  JackpotStore* store = store_.get();
  server_ = std::make_unique<WebServer>(web, [store](const HttpRequest& r) { return HandleJackpotRequest(*store, r); });
  if (!server_->Start(error)) {
    // The server goes before the store its handler points to, as in Stop.
    server_.reset();
    store_.reset();
    return false;
  }
  return true;
}

void JackpotServer::Stop() {
  // Stopping comes first so that the store is not destroyed under a running handler. Both pointers
  // end up null, so the destructor can call this again after an explicit Stop.
  if (server_) server_->Stop();
  server_.reset();
  store_.reset();
}

uint16_t JackpotServer::port() const { return server_ ? server_->port() : 0; }

}  // namespace slots
