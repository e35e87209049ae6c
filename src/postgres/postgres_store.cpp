#include "postgres/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace slots {

namespace {

// The ranking's order is (exp descending, ord ascending); `neg_exp` turns it into one
// ascending index, so the leaders are the index's first rows and a record's rank is a row
// comparison over it.
constexpr const char* kSchema =
    // A pot is the sum of its shares: every process adds to a share of its own (its
    // `shard`), so processes adding to one pot never wait for each other's commits; a claim
    // locks every share, pays their sum and leaves the seed in share 0.
    "CREATE TABLE IF NOT EXISTS jackpots ("
    " machine text NOT NULL,"
    " shard integer NOT NULL,"
    " amount bigint NOT NULL CHECK (amount >= 0),"
    " PRIMARY KEY (machine, shard));"
    "CREATE TABLE IF NOT EXISTS devices ("
    " device text PRIMARY KEY,"
    " public_id text NOT NULL UNIQUE,"
    " secret_hash text NOT NULL,"
    " pending_secret text NOT NULL,"
    " contributions bigint NOT NULL,"
    " contributed bigint NOT NULL,"
    " since_claim bigint NOT NULL,"
    " claims bigint NOT NULL);"
    "CREATE TABLE IF NOT EXISTS wallets ("
    " device text PRIMARY KEY,"
    " state text NOT NULL);"
    "CREATE TABLE IF NOT EXISTS claims ("
    " device text NOT NULL,"
    " claim text NOT NULL,"
    " machine text NOT NULL,"
    " amount bigint NOT NULL,"
    " PRIMARY KEY (device, claim));"
    "CREATE SEQUENCE IF NOT EXISTS rank_order;"
    "CREATE TABLE IF NOT EXISTS ranks ("
    " game text NOT NULL,"
    " device text NOT NULL,"
    " name text NOT NULL,"
    " exp bigint NOT NULL CHECK (exp >= 0),"
    " level integer NOT NULL,"
    " credit text NOT NULL,"
    " avatar text NOT NULL,"
    " ord bigint NOT NULL DEFAULT nextval('rank_order'),"
    " neg_exp bigint GENERATED ALWAYS AS (-exp) STORED,"
    " PRIMARY KEY (game, device));"
    "CREATE INDEX IF NOT EXISTS ranks_standing ON ranks (game, neg_exp, ord);"
    // Rank counts that every process shares, kept by the database itself: the ranking cut
    // into runs of consecutive records (buckets, from their first key on), each knowing how
    // many records it holds. A record's rank is then the sum over the buckets before its own
    // plus a count within its own, never more than 2,048 rows of the index, however
    // far down the record is: with a million records, a few hundred buckets and at most two
    // thousand rows, where a COUNT over the index reads up to a million. A bucket that grows
    // past 2,048 records is cut in two at its middle record.
    "CREATE TABLE IF NOT EXISTS rank_buckets ("
    " game text NOT NULL,"
    " lo_neg bigint NOT NULL,"
    " lo_ord bigint NOT NULL,"
    " n bigint NOT NULL,"
    " PRIMARY KEY (game, lo_neg, lo_ord));"
    "CREATE OR REPLACE FUNCTION rank_bucket_add(g text, k_neg bigint, k_ord bigint, delta integer) RETURNS void"
    " LANGUAGE plpgsql AS $$"
    " DECLARE b rank_buckets%ROWTYPE; again rank_buckets%ROWTYPE; total bigint; m_neg bigint; m_ord bigint;"
    " BEGIN"
    "  LOOP"
    "   SELECT * INTO b FROM rank_buckets WHERE game = g AND (lo_neg, lo_ord) <= (k_neg, k_ord)"
    "    ORDER BY lo_neg DESC, lo_ord DESC LIMIT 1;"
    "   IF NOT FOUND THEN"
    "    INSERT INTO rank_buckets VALUES (g, -9223372036854775808, -9223372036854775808, 0) ON CONFLICT DO NOTHING;"
    "    CONTINUE;"
    "   END IF;"
    // Locked, then looked up again: a bucket cut by another transaction while this one
    // waited sends the change to the half that now holds the key.
    "   PERFORM 1 FROM rank_buckets WHERE game = g AND lo_neg = b.lo_neg AND lo_ord = b.lo_ord FOR UPDATE;"
    "   SELECT * INTO again FROM rank_buckets WHERE game = g AND (lo_neg, lo_ord) <= (k_neg, k_ord)"
    "    ORDER BY lo_neg DESC, lo_ord DESC LIMIT 1;"
    "   EXIT WHEN again.lo_neg = b.lo_neg AND again.lo_ord = b.lo_ord;"
    "  END LOOP;"
    "  UPDATE rank_buckets SET n = n + delta WHERE game = g AND lo_neg = b.lo_neg AND lo_ord = b.lo_ord"
    "   RETURNING n INTO total;"
    "  IF total > 2048 THEN"
    "   SELECT neg_exp, ord INTO m_neg, m_ord FROM ranks WHERE game = g AND (neg_exp, ord) >= (b.lo_neg, b.lo_ord)"
    "    ORDER BY neg_exp, ord OFFSET total / 2 LIMIT 1;"
    "   INSERT INTO rank_buckets VALUES (g, m_neg, m_ord, total - total / 2);"
    "   UPDATE rank_buckets SET n = total / 2 WHERE game = g AND lo_neg = b.lo_neg AND lo_ord = b.lo_ord;"
    "  END IF;"
    " END $$;"
    "CREATE OR REPLACE FUNCTION ranks_count() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN"
    "  IF TG_OP = 'UPDATE' AND OLD.game = NEW.game AND OLD.neg_exp = NEW.neg_exp AND OLD.ord = NEW.ord THEN"
    "   RETURN NULL;"
    "  END IF;"
    "  IF TG_OP IN ('UPDATE', 'DELETE') THEN PERFORM rank_bucket_add(OLD.game, OLD.neg_exp, OLD.ord, -1); END IF;"
    "  IF TG_OP IN ('UPDATE', 'INSERT') THEN PERFORM rank_bucket_add(NEW.game, NEW.neg_exp, NEW.ord, 1); END IF;"
    "  RETURN NULL;"
    " END $$;"
    // Contributions of devices whose rows were presumed, not read: each device's counters
    // grow only where the stored device has the secret hash the request proved, and the
    // pending secret is then used. Rows are locked in name order first, as every group locks
    // them; one device not as presumed fails the whole transaction (SQLSTATE SL001).
    "CREATE OR REPLACE FUNCTION add_to_devices(ids text[], hashes text[], n bigint[], c bigint[], s bigint[])"
    " RETURNS void LANGUAGE plpgsql AS $$"
    " DECLARE changed bigint;"
    " BEGIN"
    "  PERFORM 1 FROM devices WHERE device = ANY (ids) ORDER BY device FOR UPDATE;"
    "  UPDATE devices d SET contributions = d.contributions + v.n, contributed = d.contributed + v.c,"
    "   since_claim = d.since_claim + v.s, pending_secret = ''"
    "   FROM unnest(ids, hashes, n, c, s) AS v (device, secret_hash, n, c, s)"
    "   WHERE d.device = v.device AND d.secret_hash = v.secret_hash;"
    "  GET DIAGNOSTICS changed = ROW_COUNT;"
    "  IF changed <> cardinality(ids) THEN"
    "   RAISE EXCEPTION 'a device is not as presumed' USING ERRCODE = 'SL001';"
    "  END IF;"
    " END $$;"
    "DROP TRIGGER IF EXISTS ranks_count ON ranks;"
    "CREATE TRIGGER ranks_count AFTER INSERT OR UPDATE OR DELETE ON ranks FOR EACH ROW EXECUTE FUNCTION ranks_count();";

constexpr const char* kDeviceColumns =
    "device, public_id, secret_hash, pending_secret, contributions, contributed, since_claim, claims";
constexpr const char* kRankColumns = "game, device, name, exp, level, credit, avatar, ord";

struct Prepared {
  const char* name;
  std::string sql;
};

std::vector<Prepared> Statements() {
  const std::string device = kDeviceColumns, rank = kRankColumns;
  return {
      {"lock_devices", "SELECT " + device + " FROM devices WHERE device = ANY ($1::text[]) ORDER BY device FOR UPDATE"},
      {"lock_pot",
       "SELECT machine, sum(amount) FROM (SELECT machine, amount FROM jackpots WHERE machine = $1 ORDER BY shard FOR "
       "UPDATE) s"
       " GROUP BY machine"},
      {"read_claim", "SELECT device, claim, machine, amount FROM claims WHERE device = $1 AND claim = $2"},
      // Read under the lock of their devices' rows, which every group that writes one takes.
      {"read_wallets", "SELECT device, state FROM wallets WHERE device = ANY ($1::text[])"},
      {"put_wallet",
       "INSERT INTO wallets (device, state) VALUES ($1, $2) ON CONFLICT (device) DO UPDATE SET state = excluded.state"},
      {"read_rank", "SELECT " + rank + " FROM ranks WHERE game = $1 AND device = $2"},
      // No ON CONFLICT: a device another process made first fails the group, which is then
      // run again on the stored device.
      {"new_device", "INSERT INTO devices (" + device + ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"},
      {"set_devices",
       "UPDATE devices d SET secret_hash = v.secret_hash, pending_secret = v.pending_secret,"
       " contributions = v.contributions, contributed = v.contributed, since_claim = v.since_claim, claims = v.claims"
       " FROM unnest($1::text[], $2::text[], $3::text[], $4::bigint[], $5::bigint[], $6::bigint[], $7::bigint[])"
       " AS v (device, secret_hash, pending_secret, contributions, contributed, since_claim, claims)"
       " WHERE d.device = v.device"},
      {"put_device", "INSERT INTO devices (" + device +
                         ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (device) DO UPDATE SET"
                         " secret_hash = excluded.secret_hash, pending_secret = excluded.pending_secret,"
                         " contributions = excluded.contributions, contributed = excluded.contributed,"
                         " since_claim = excluded.since_claim, claims = excluded.claims"},
      {"add_to_devices", "SELECT add_to_devices($1::text[], $2::text[], $3::bigint[], $4::bigint[], $5::bigint[])"},
      {"add_claim", "INSERT INTO claims (device, claim, machine, amount) VALUES ($1, $2, $3, $4)"},
      // The rank counts a group's posts will change, locked up front in key order: the
      // trigger would lock them post by post, in any order, and two writers posting at once
      // would then deadlock (found only after the server's deadlock_timeout, a second).
      // A record not stored yet gets its order at the insert, after every other.
      {"lock_buckets",
       "SELECT 1 FROM rank_buckets b JOIN (SELECT DISTINCT o.game, o.lo_neg, o.lo_ord FROM ("
       "  SELECT r.game, r.neg_exp AS k_neg, r.ord AS k_ord FROM unnest($1::text[], $2::text[]) AS v (game, device)"
       "   JOIN ranks r ON r.game = v.game AND r.device = v.device"
       "  UNION ALL"
       "  SELECT v.game, -v.exp, COALESCE(r.ord, 9223372036854775807) FROM unnest($1::text[], $2::text[], $3::bigint[])"
       "   AS v (game, device, exp) LEFT JOIN ranks r ON r.game = v.game AND r.device = v.device) k"
       "  CROSS JOIN LATERAL (SELECT c.game, c.lo_neg, c.lo_ord FROM rank_buckets c WHERE c.game = k.game"
       "   AND (c.lo_neg, c.lo_ord) <= (k.k_neg, k.k_ord) ORDER BY c.lo_neg DESC, c.lo_ord DESC LIMIT 1) o) w"
       " ON b.game = w.game AND b.lo_neg = w.lo_neg AND b.lo_ord = w.lo_ord"
       " ORDER BY b.game, b.lo_neg, b.lo_ord FOR UPDATE OF b"},
      {"post_rank",
       "INSERT INTO ranks (game, device, name, exp, level, credit, avatar) VALUES ($1, $2, $3, $4, $5, $6, $7)"
       " ON CONFLICT (game, device) DO UPDATE SET name = excluded.name, exp = excluded.exp,"
       " level = excluded.level, credit = excluded.credit, avatar = excluded.avatar"},
      {"put_rank", "INSERT INTO ranks (" + rank +
                       ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
                       " ON CONFLICT (game, device) DO UPDATE SET name = excluded.name, exp = excluded.exp,"
                       " level = excluded.level, credit = excluded.credit, avatar = excluded.avatar"},
      {"order_after", "SELECT setval('rank_order', GREATEST($1::bigint, (SELECT last_value FROM rank_order)))"},
      {"set_pot", "UPDATE jackpots SET amount = CASE WHEN shard = 0 THEN $2::bigint ELSE 0 END WHERE machine = $1"},
      {"add_pot",
       "INSERT INTO jackpots (machine, shard, amount) VALUES ($1, $3, $2) ON CONFLICT (machine, shard) DO UPDATE"
       " SET amount = jackpots.amount + excluded.amount"},
      {"read_pot", "SELECT sum(amount) FROM jackpots WHERE machine = $1"},
      {"put_pot",
       "INSERT INTO jackpots (machine, shard, amount) VALUES ($1, 0, $2) ON CONFLICT (machine, shard) DO UPDATE"
       " SET amount = excluded.amount"},
      {"clear_shares", "UPDATE jackpots SET amount = 0 WHERE machine = $1 AND shard <> 0"},
      {"new_pot", "INSERT INTO jackpots (machine, shard, amount) VALUES ($1, 0, $2) ON CONFLICT DO NOTHING"},
      {"leaders",
       "SELECT r.game, r.device, r.name, r.exp, r.level, r.credit, r.avatar, r.ord, d.public_id"
       " FROM ranks r JOIN devices d ON d.device = r.device WHERE r.game = $1 ORDER BY r.neg_exp, r.ord LIMIT $2"},
      // The buckets before the record's own, then its own bucket's records before it.
      {"standing",
       "SELECT r.game, r.device, r.name, r.exp, r.level, r.credit, r.avatar, r.ord,"
       " 1 + COALESCE((SELECT sum(b.n) FROM rank_buckets b WHERE b.game = r.game"
       "   AND (b.lo_neg, b.lo_ord) < (own.lo_neg, own.lo_ord)), 0)"
       " + (SELECT count(*) FROM ranks x WHERE x.game = r.game AND (x.neg_exp, x.ord) >= (own.lo_neg, own.lo_ord)"
       "   AND (x.neg_exp, x.ord) < (r.neg_exp, r.ord))"
       " FROM ranks r CROSS JOIN LATERAL (SELECT b.lo_neg, b.lo_ord FROM rank_buckets b WHERE b.game = r.game"
       "   AND (b.lo_neg, b.lo_ord) <= (r.neg_exp, r.ord) ORDER BY b.lo_neg DESC, b.lo_ord DESC LIMIT 1) own"
       " WHERE r.game = $1 AND r.device = $2"},
      {"public_id",
       "SELECT public_id FROM devices WHERE public_id = $1 UNION ALL SELECT public_id FROM devices WHERE device = $1 "
       "LIMIT 1"},
  };
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string Value(const PGresult* r, int row, int column) {
  return std::string(PQgetvalue(r, row, column), static_cast<size_t>(PQgetlength(r, row, column)));
}
int64_t Number(const PGresult* r, int row, int column) { return std::strtoll(PQgetvalue(r, row, column), nullptr, 10); }

std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
std::string BytesOf(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

DeviceRecord DeviceAt(const PGresult* r, int row) {
  return {Value(r, row, 0),  Value(r, row, 1),  BytesOf(Value(r, row, 2)), Value(r, row, 3),
          Number(r, row, 4), Number(r, row, 5), Number(r, row, 6),         Number(r, row, 7)};
}
RankRecord RankAt(const PGresult* r, int row) {
  return {Value(r, row, 0),
          Value(r, row, 1),
          Value(r, row, 2),
          static_cast<uint64_t>(Number(r, row, 3)),
          static_cast<int32_t>(Number(r, row, 4)),
          Value(r, row, 5),
          Value(r, row, 6),
          Number(r, row, 7)};
}
std::vector<std::string> DeviceParams(const DeviceRecord& d) {
  return {d.device,
          d.publicId,
          HexOf(d.secretHash),
          d.pendingSecret,
          std::to_string(d.contributions),
          std::to_string(d.contributed),
          std::to_string(d.sinceClaim),
          std::to_string(d.claims)};
}

// A text array in PostgreSQL's notation, every element quoted, so any text stays a value.
std::string ArrayOf(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : item) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// The conflicts another process can cause: try the group again.
bool IsConflict(const std::string& state) {
  return state == "40001" || state == "40P01" || state == "23505" || state == "55P03";
}

constexpr const char* kNotAsPresumed = "SL001";  // add_to_devices found a device otherwise

bool Exec(pg_conn* conn, const char* sql, std::string* error) {
  Result r(PQexec(conn, sql), &PQclear);
  const auto status = PQresultStatus(r.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  if (error) *error = PQerrorMessage(conn);
  return false;
}

// Prepares every statement on a fresh session.
bool PrepareAll(pg_conn* conn, std::string* error) {
  for (const Prepared& p : Statements()) {
    Result r(PQprepare(conn, p.name, p.sql.c_str(), 0, nullptr), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      if (error) *error = std::string("cannot prepare ") + p.name + ": " + PQerrorMessage(conn);
      return false;
    }
  }
  return true;
}

pg_conn* Connect(const std::string& address, std::string* error) {
  pg_conn* conn = PQconnectdb(address.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    if (error) *error = std::string("cannot connect to the database: ") + PQerrorMessage(conn);
    PQfinish(conn);
    return nullptr;
  }
  if (!PrepareAll(conn, error)) {
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

// A lost connection is made again, with its statements (a new session has none).
bool Reconnect(pg_conn* conn) {
  // What the server sent while the connection sat idle, up to the end of the stream: a
  // restarted database's goodbye marks the connection lost before anything is sent on it.
  for (int i = 0; i < 4 && PQstatus(conn) == CONNECTION_OK; ++i) {
    pollfd ready{PQsocket(conn), POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || !PQconsumeInput(conn)) break;
  }
  if (PQstatus(conn) == CONNECTION_OK) return false;
  PQreset(conn);
  return PQstatus(conn) == CONNECTION_OK && PrepareAll(conn, nullptr);
}

// A new session whatever the old one's state (one left in a broken pipeline reports itself
// as connected).
bool Renew(pg_conn* conn) {
  PQreset(conn);
  return PQstatus(conn) == CONNECTION_OK && PrepareAll(conn, nullptr);
}

}  // namespace

// Statements sent together, read back together: one round trip for the lot. A statement that
// fails makes the rest of the pipeline fail too; the transaction is then rolled back.
struct PostgresStore::Pipeline {
  struct Query {
    const char* statement;  // a prepared statement's name, or
    const char* sql;        // plain SQL without parameters
    std::vector<std::string> params;
  };
  std::vector<Query> queries;
  std::vector<Result> results;
  std::string state;  // SQLSTATE of the failure

  void Add(const char* statement, std::vector<std::string> params) {
    queries.push_back({statement, nullptr, std::move(params)});
  }
  void Sql(const char* sql) { queries.push_back({nullptr, sql, {}}); }

  bool Run(pg_conn* conn, std::string* error) {
    results.clear();
    state.clear();
    if (PQenterPipelineMode(conn) != 1) return Failed(conn, error);
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const Query& q : queries) {
      values.clear();
      lengths.clear();
      for (const std::string& p : q.params) {
        values.push_back(p.c_str());
        lengths.push_back(static_cast<int>(p.size()));
      }
      const int sent = q.statement ? PQsendQueryPrepared(conn, q.statement, static_cast<int>(values.size()),
                                                         values.data(), lengths.data(), nullptr, 0)
                                   : PQsendQueryParams(conn, q.sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
      if (sent != 1) return Failed(conn, error);
    }
    if (PQpipelineSync(conn) != 1) return Failed(conn, error);
    bool ok = true;
    for (size_t i = 0; i < queries.size(); ++i) {
      PGresult* r = PQgetResult(conn);
      if (!r) return Failed(conn, error);
      results.emplace_back(r, &PQclear);
      const auto status = PQresultStatus(r);
      if (status == PGRES_FATAL_ERROR) {
        if (ok && error) *error = PQresultErrorMessage(r);
        if (ok) {
          const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
          state = code ? code : "";
        }
        ok = false;
      } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ok = false;
      }
      if (PQstatus(conn) == CONNECTION_BAD) return Failed(conn, error);
      while (PGresult* rest = PQgetResult(conn)) {  // the end of this statement's results
        PQclear(rest);
        if (PQstatus(conn) == CONNECTION_BAD) return Failed(conn, error);
      }
    }
    for (int empty = 0;;) {  // up to the sync point
      PGresult* r = PQgetResult(conn);
      if (!r) {
        if (PQstatus(conn) == CONNECTION_BAD || ++empty > 1) return Failed(conn, error);
        continue;
      }
      empty = 0;
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    PQexitPipelineMode(conn);
    return ok;
  }

  bool Failed(pg_conn* conn, std::string* error) {
    if (error) *error = PQerrorMessage(conn);
    state = "08000";
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF && PQstatus(conn) == CONNECTION_OK) {
      for (int i = 0; i < 100000; ++i) {  // what is left of the pipeline, never endlessly
        PGresult* r = PQgetResult(conn);
        if (!r && PQexitPipelineMode(conn) == 1) break;
        PQclear(r);
      }
    }
    return false;
  }
};

std::unique_ptr<PostgresStore> PostgresStore::Open(const std::string& address, std::string* error, size_t writers,
                                                   size_t readers) {
  std::unique_ptr<PostgresStore> store(new PostgresStore());
  store->address_ = address;
  // The tables first (on a plain connection: the statements need them), one process at a time.
  pg_conn* setup = PQconnectdb(address.c_str());
  if (PQstatus(setup) != CONNECTION_OK) {
    if (error) *error = std::string("cannot connect to the database: ") + PQerrorMessage(setup);
    PQfinish(setup);
    return nullptr;
  }
  std::string why;
  const bool made = Exec(setup, "SET client_min_messages = warning", &why) &&
                    Exec(setup, "SELECT pg_advisory_lock(7150516)", &why) && Exec(setup, kSchema, &why);
  Exec(setup, "SELECT pg_advisory_unlock(7150516)", nullptr);
  PQfinish(setup);
  if (!made) {
    if (error) *error = "cannot prepare the database: " + why;
    return nullptr;
  }
  store->writers_.resize(std::max<size_t>(writers, 1));
  for (Writer& w : store->writers_) {
    w.conn = Connect(address, error);
    if (!w.conn) return nullptr;
    TakeShard(w);
  }
  for (size_t i = 0; i < std::max<size_t>(readers, 1); ++i) {
    store->rankReaders_.push_back(Connect(address, error));
    if (!store->rankReaders_.back()) return nullptr;
  }
  store->reader_ = Connect(address, error);
  if (!store->reader_) return nullptr;
  return store;
}

// A share of the pots that no other writer adds to, in this process or another, held by
// the writer's connection (a session's advisory lock ends with it). Two writers adding to
// one share would wait for each other's commits. When every share is held, one is shared,
// which is only slower.
void PostgresStore::TakeShard(Writer& w) {
  for (int s = 0; s < kShards; ++s) {
    Result r(PQexec(w.conn, ("SELECT pg_try_advisory_lock(7150517, " + std::to_string(s) + ")").c_str()), &PQclear);
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && Value(r.get(), 0, 0) == "t") {
      w.shard = s;
      return;
    }
  }
  w.shard = static_cast<int>(::getpid() % kShards);
}

PostgresStore::~PostgresStore() {
  for (Writer& w : writers_) {
    if (w.conn) PQfinish(w.conn);
  }
  for (pg_conn* conn : rankReaders_) {
    if (conn) PQfinish(conn);
  }
  if (reader_) PQfinish(reader_);
}

bool PostgresStore::Load(StoreSnapshot* out, std::string* error) {
  *out = StoreSnapshot{};
  auto read = [&](const std::string& sql, auto each) {
    Result r(PQexec(writers_[0].conn, sql.c_str()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      if (error) *error = std::string("cannot read the database: ") + PQerrorMessage(writers_[0].conn);
      return false;
    }
    for (int i = 0; i < PQntuples(r.get()); ++i) each(r.get(), i);
    return true;
  };
  return read(std::string("SELECT ") + kDeviceColumns + " FROM devices",
              [&](const PGresult* r, int i) { out->devices.push_back(DeviceAt(r, i)); }) &&
         read("SELECT machine, sum(amount) FROM jackpots GROUP BY machine",
              [&](const PGresult* r, int i) {
                out->pots.push_back({Value(r, i, 0), Number(r, i, 1)});
              }) &&
         read("SELECT device, claim, machine, amount FROM claims",
              [&](const PGresult* r, int i) {
                out->claims.push_back({Value(r, i, 0), Value(r, i, 1), Value(r, i, 2), Number(r, i, 3)});
              }) &&
         read(std::string("SELECT ") + kRankColumns + " FROM ranks",
              [&](const PGresult* r, int i) { out->ranks.push_back(RankAt(r, i)); }) &&
         read("SELECT device, state FROM wallets", [&](const PGresult* r, int i) {
           out->wallets.push_back({Value(r, i, 0), Value(r, i, 1)});
         });
}

bool PostgresStore::Write(const StoreChanges& changes, std::string* error) {
  if (changes.empty()) return true;
  Pipeline p;
  p.Sql("BEGIN");
  int64_t lastOrder = 0;
  for (const auto& [key, d] : changes.devices) p.Add("put_device", DeviceParams(d));
  for (const auto& [key, pot] : changes.pots) {
    p.Add("put_pot", {pot.machine, std::to_string(pot.amount)});
    p.Add("clear_shares", {pot.machine});
  }
  for (const auto& [key, wallet] : changes.wallets) p.Add("put_wallet", {wallet.device, wallet.state});
  for (const ClaimRecord& c : changes.claims)
    p.Add("add_claim", {c.device, c.claim, c.machine, std::to_string(c.amount)});
  for (const auto& [key, r] : changes.ranks) {
    p.Add("put_rank", {r.game, r.device, r.name, std::to_string(r.exp), std::to_string(r.level), r.credit, r.avatar,
                       std::to_string(r.order)});
    lastOrder = std::max(lastOrder, r.order);
  }
  if (lastOrder > 0) p.Add("order_after", {std::to_string(lastOrder)});
  p.Sql("COMMIT");
  if (p.Run(writers_[0].conn, error)) return true;
  Exec(writers_[0].conn, "ROLLBACK", nullptr);
  return false;
}

bool PostgresStore::AddPots(const std::vector<std::string>& machines, int64_t seed, std::string* error) {
  Pipeline p;
  for (const std::string& m : machines) p.Add("new_pot", {m, std::to_string(seed)});
  return p.Run(writers_[0].conn, error);
}

StoreStep PostgresStore::Begin(size_t writer, const StoreKeys& keys, StoreSnapshot* rows, std::string* error) {
  Writer& w = writers_.at(writer);
  *rows = StoreSnapshot{};
  w.loaded.clear();
  if (Reconnect(w.conn)) TakeShard(w);
  // Locks in one order everywhere (devices by name, then pots by name), so two processes
  // never wait for each other in a circle.
  Pipeline p;
  p.Sql("BEGIN");
  if (!keys.devices.empty()) {
    p.Add("lock_devices", {ArrayOf({keys.devices.begin(), keys.devices.end()})});
    p.Add("read_wallets", {ArrayOf({keys.devices.begin(), keys.devices.end()})});
  }
  for (const std::string& m : keys.pots) p.Add("lock_pot", {m});
  for (const auto& [device, claim] : keys.claims) p.Add("read_claim", {device, claim});
  for (const auto& [game, device] : keys.ranks) p.Add("read_rank", {game, device});
  if (!p.Run(w.conn, error)) {
    // A connection lost before the group wrote anything (the database restarted, say):
    // a new session, and the group runs again. Every writer finds out on its own, so
    // without this each of them would refuse a group.
    if (p.state == "08000") {
      if (Renew(w.conn)) TakeShard(w);
      return StoreStep::kRetry;
    }
    Exec(w.conn, "ROLLBACK", nullptr);
    return IsConflict(p.state) ? StoreStep::kRetry : StoreStep::kFailed;
  }
  size_t i = 1;
  if (!keys.devices.empty()) {
    const PGresult* r = p.results[i++].get();
    for (int row = 0; row < PQntuples(r); ++row) {
      rows->devices.push_back(DeviceAt(r, row));
      w.loaded.insert(rows->devices.back().device);
    }
    const PGresult* wallets = p.results[i++].get();
    for (int row = 0; row < PQntuples(wallets); ++row)
      rows->wallets.push_back({Value(wallets, row, 0), Value(wallets, row, 1)});
  }
  for (size_t n = 0; n < keys.pots.size(); ++n, ++i) {
    const PGresult* r = p.results[i].get();
    for (int row = 0; row < PQntuples(r); ++row) rows->pots.push_back({Value(r, row, 0), Number(r, row, 1)});
  }
  for (size_t n = 0; n < keys.claims.size(); ++n, ++i) {
    const PGresult* r = p.results[i].get();
    for (int row = 0; row < PQntuples(r); ++row) {
      rows->claims.push_back({Value(r, row, 0), Value(r, row, 1), Value(r, row, 2), Number(r, row, 3)});
    }
  }
  for (size_t n = 0; n < keys.ranks.size(); ++n, ++i) {
    const PGresult* r = p.results[i].get();
    for (int row = 0; row < PQntuples(r); ++row) rows->ranks.push_back(RankAt(r, row));
  }
  return StoreStep::kDone;
}

StoreStep PostgresStore::Commit(size_t writer, const StoreChanges& changes, const std::set<std::string>& relativePots,
                                std::map<std::string, int64_t>* potsBefore, std::string* error) {
  Writer& w = writers_.at(writer);
  Pipeline p;
  std::vector<std::vector<std::string>> columns(7);  // the stored devices' new values, by column
  for (const auto& [key, d] : changes.devices) {
    if (!w.loaded.count(d.device)) {
      p.Add("new_device", DeviceParams(d));
      continue;
    }
    std::vector<std::string> values = DeviceParams(d);
    values.erase(values.begin() + 1);  // the public id never changes
    for (size_t c = 0; c < columns.size(); ++c) columns[c].push_back(std::move(values[c]));
  }
  if (!columns[0].empty()) {
    std::vector<std::string> arrays;
    for (const auto& column : columns) arrays.push_back(ArrayOf(column));
    p.Add("set_devices", std::move(arrays));
  }
  for (const auto& [key, wallet] : changes.wallets) p.Add("put_wallet", {wallet.device, wallet.state});
  for (const ClaimRecord& c : changes.claims)
    p.Add("add_claim", {c.device, c.claim, c.machine, std::to_string(c.amount)});
  // The pots by name, after the devices and before the rank counts (the order every group
  // locks in). A pot the group only adds to gets the addition in this process's share, and
  // its amount is read in the same transaction: what the other shares hold as committed,
  // plus this one.
  std::set<std::string> pots = relativePots;
  for (const auto& [machine, pot] : changes.pots) pots.insert(machine);
  std::vector<std::pair<std::string, size_t>> reads;
  for (const std::string& m : pots) {
    const auto change = changes.pots.find(m);
    if (!relativePots.count(m)) {
      if (change != changes.pots.end()) p.Add("set_pot", {m, std::to_string(change->second.amount)});
      continue;
    }
    reads.emplace_back(m, AddToPot(p, w, m, changes));
  }
  if (!changes.ranks.empty()) {
    std::vector<std::string> games, devices, exps;
    for (const auto& [key, r] : changes.ranks) {
      games.push_back(r.game);
      devices.push_back(r.device);
      exps.push_back(std::to_string(r.exp));
    }
    p.Add("lock_buckets", {ArrayOf(games), ArrayOf(devices), ArrayOf(exps)});
  }
  for (const auto& [key, r] : changes.ranks) {
    p.Add("post_rank", {r.game, r.device, r.name, std::to_string(r.exp), std::to_string(r.level), r.credit, r.avatar});
  }
  p.Sql("COMMIT");
  std::string why;
  if (!p.Run(w.conn, &why)) {
    Exec(w.conn, "ROLLBACK", nullptr);
    if (error) *error = "cannot write: " + why;
    return IsConflict(p.state) ? StoreStep::kRetry : StoreStep::kFailed;
  }
  PotsBefore(p, reads, changes, potsBefore);
  return StoreStep::kDone;
}

size_t PostgresStore::AddToPot(Pipeline& p, const Writer& w, const std::string& machine, const StoreChanges& changes) {
  const auto change = changes.pots.find(machine);
  if (change != changes.pots.end())
    p.Add("add_pot", {machine, std::to_string(change->second.amount), std::to_string(w.shard)});
  p.Add("read_pot", {machine});
  return p.queries.size() - 1;
}

void PostgresStore::PotsBefore(const Pipeline& p, const std::vector<std::pair<std::string, size_t>>& reads,
                               const StoreChanges& changes, std::map<std::string, int64_t>* potsBefore) {
  potsBefore->clear();
  for (const auto& [machine, at] : reads) {
    const PGresult* r = p.results[at].get();
    if (PQntuples(r) != 1) continue;
    const auto change = changes.pots.find(machine);
    (*potsBefore)[machine] = Number(r, 0, 0) - (change != changes.pots.end() ? change->second.amount : 0);
  }
}

StoreStep PostgresStore::CommitPresumed(size_t writer, const StoreChanges& changes,
                                        const std::set<std::string>& relativePots,
                                        std::map<std::string, int64_t>* potsBefore, std::string* error) {
  Writer& w = writers_.at(writer);
  if (Reconnect(w.conn)) TakeShard(w);
  Pipeline p;
  p.Sql("BEGIN");
  if (!changes.devices.empty()) {
    std::vector<std::string> ids, hashes, contributions, contributed, sinceClaim;
    for (const auto& [key, d] : changes.devices) {
      ids.push_back(d.device);
      hashes.push_back(HexOf(d.secretHash));
      contributions.push_back(std::to_string(d.contributions));
      contributed.push_back(std::to_string(d.contributed));
      sinceClaim.push_back(std::to_string(d.sinceClaim));
    }
    p.Add("add_to_devices",
          {ArrayOf(ids), ArrayOf(hashes), ArrayOf(contributions), ArrayOf(contributed), ArrayOf(sinceClaim)});
  }
  std::set<std::string> pots = relativePots;
  for (const auto& [machine, pot] : changes.pots) pots.insert(machine);
  std::vector<std::pair<std::string, size_t>> reads;
  for (const std::string& m : pots) reads.emplace_back(m, AddToPot(p, w, m, changes));
  p.Sql("COMMIT");
  std::string why;
  if (!p.Run(w.conn, &why)) {
    Exec(w.conn, "ROLLBACK", nullptr);
    if (error) *error = "cannot write: " + why;
    // A connection lost on the way may have committed: refused, never run again.
    return p.state == kNotAsPresumed || IsConflict(p.state) ? StoreStep::kRetry : StoreStep::kFailed;
  }
  PotsBefore(p, reads, changes, potsBefore);
  return StoreStep::kDone;
}

void PostgresStore::Abort(size_t writer) { Exec(writers_.at(writer).conn, "ROLLBACK", nullptr); }

bool PostgresStore::Standings(size_t reader, const std::vector<std::pair<std::string, std::string>>& requests,
                              size_t leaders, std::vector<RankStanding>* out, std::string* error) {
  out->assign(requests.size(), RankStanding{});
  if (requests.empty()) return true;
  pg_conn* conn = rankReaders_.at(reader);
  Reconnect(conn);
  Pipeline p;
  std::map<std::string, size_t> games;  // where each game's leaders come back
  for (const auto& [game, device] : requests) {
    if (games.count(game)) continue;
    games[game] = p.queries.size();
    p.Add("leaders", {game, std::to_string(leaders)});
  }
  const size_t first = p.queries.size();
  for (const auto& [game, device] : requests) p.Add("standing", {game, device});
  if (!p.Run(conn, error)) {
    // Only reads: a connection lost on the way (the database restarted) is made again and
    // the reads run once more.
    if (p.state != "08000" || !Renew(conn) || !p.Run(conn, error)) return false;
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    RankStanding& s = (*out)[i];
    const PGresult* lead = p.results[games[requests[i].first]].get();
    for (int row = 0; row < PQntuples(lead); ++row) s.leaders.emplace_back(RankAt(lead, row), Value(lead, row, 8));
    const PGresult* own = p.results[first + i].get();
    if (PQntuples(own) != 1) {
      if (error) *error = "a posted record is missing";
      return false;
    }
    s.own = RankAt(own, 0);
    s.rank = Number(own, 0, 8);
  }
  return true;
}

std::string PostgresStore::PublicIdOf(const std::string& idOrDevice) {
  std::lock_guard lock(readerMutex_);
  Reconnect(reader_);
  const char* values[] = {idOrDevice.c_str()};
  Result r(PQexecPrepared(reader_, "public_id", 1, values, nullptr, nullptr, 0), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return "";
  return Value(r.get(), 0, 0);
}

}  // namespace slots
