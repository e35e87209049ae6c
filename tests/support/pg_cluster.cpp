/*
 * Drives PostgreSQL's own command-line programs through the shell to give tests a private server,
 * and uses libpq only to create databases on it. The constructor finds the programs, makes the
 * folder, then runs initdb and pg_ctl; the first failing step leaves its reason in error_ and ends
 * the work. That text is never cleared, so after any failure NewDatabase answers "".
 */
#include "support/pg_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace slots::test {

namespace {

// The newest PostgreSQL's programs: Debian keeps them out of PATH, in a versioned folder.
std::filesystem::path FindBin() {
  std::filesystem::path best;
  // With the error code, a missing folder gives an empty loop and so an empty path, not an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const auto bin = entry.path() / "bin";
    // Versions compare as numbers: 15 beats 9, which as text would sort the other way.
    if (std::filesystem::exists(bin / "initdb") &&
        (best.empty() ||
         std::stoi(entry.path().filename().string()) > std::stoi(best.parent_path().filename().string()))) {
      best = bin;
    }
  }
  return best;
}

}  // namespace

PgCluster::PgCluster() {
  bin_ = FindBin();
  if (bin_.empty()) {
    error_ = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): scripts/setup installs it";
    return;
  }
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string; dir_ is set
  // only on success, and the destructor removes nothing otherwise.
  std::string pattern = (std::filesystem::temp_directory_path() / "slots-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a folder for the cluster";
    return;
  }
  dir_ = pattern;
  // The new folder belongs to root, so it is handed to postgres before initdb, run as that user,
  // has to write there.
  if (::geteuid() == 0) {
    const passwd* owner = ::getpwnam("postgres");
    if (!owner || ::chown(dir_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      error_ = "running as root, and there is no postgres user to own the cluster";
      return;
    }
    asUser_ = "runuser -u postgres -- ";
  }
  // A subfolder, because initdb refuses a non-empty directory and Run puts command.log in dir_
  // itself.
  const std::string data = (dir_ / "data").string();
  // fsync off: the tests kill the server, never the database, and the cluster is thrown away.
  if (std::string log =
          Run("'" + (bin_ / "initdb").string() + "' -D '" + data + "' -A trust -U slots -E UTF8 --locale=C --no-sync");
      !log.empty()) {
    error_ = "initdb failed: " + log;
    return;
  }
  if (std::string log = Run("'" + (bin_ / "pg_ctl").string() + "' -D '" + data + "' -l '" +
                            (dir_ / "server.log").string() + "' -w -t 60 -o \"-k " + dir_.string() +
                            " -c listen_addresses='' -c fsync=off -c max_connections=200\" start");
      !log.empty()) {
    error_ = "the cluster did not start: " + log;
    return;
  }
  started_ = true;
}

PgCluster::~PgCluster() {
  if (started_) Run("'" + (bin_ / "pg_ctl").string() + "' -D '" + (dir_ / "data").string() + "' -m immediate -w stop");
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool PgCluster::Restart() {
  if (!started_) return false;
  const std::string pgCtl = "'" + (bin_ / "pg_ctl").string() + "' -D '" + (dir_ / "data").string() + "'";
  if (std::string log = Run(pgCtl + " -m immediate -w stop"); !log.empty()) return error_ = log, false;
  if (std::string log = Run(pgCtl + " -l '" + (dir_ / "server.log").string() + "' -w -t 60 -o \"-k " + dir_.string() +
                            " -c listen_addresses='' -c fsync=off -c max_connections=200\" start");
      !log.empty()) {
    // Nothing is left running, so the destructor skips pg_ctl stop and only removes the folder.
    started_ = false;
    return error_ = log, false;
  }
  return true;
}

// A failure's text starts with the command, so it is non-empty even when the program printed
// nothing; callers rely on that. Each run overwrites command.log.
std::string PgCluster::Run(const std::string& command) {
  const auto log = dir_ / "command.log";
  const std::string line = asUser_ + command + " > '" + log.string() + "' 2>&1";
  if (std::system(line.c_str()) == 0) return "";
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return "`" + command + "`: " + text.str();
}

std::string PgCluster::NewDatabase() {
  if (!ok()) return "";
  // CREATE DATABASE needs an existing database to connect to, here postgres. A host that starts
  // with a slash means a socket folder to libpq.
  const std::string base = "postgresql:///postgres?host=" + dir_.string() + "&user=slots";
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(base.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    error_ = std::string("cannot reach the cluster: ") + PQerrorMessage(conn.get());
    return "";
  }
  const std::string name = "test" + std::to_string(++databases_);
  std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), ("CREATE DATABASE " + name).c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    error_ = std::string("cannot make a database: ") + PQerrorMessage(conn.get());
    return "";
  }
  return "postgresql:///" + name + "?host=" + dir_.string() + "&user=slots";
}

PgCluster& SharedPgCluster() {
  static PgCluster cluster;
  return cluster;
}

}  // namespace slots::test
