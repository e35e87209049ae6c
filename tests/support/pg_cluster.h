// A throw-away PostgreSQL cluster for tests: made with initdb in a temporary folder, listening
// only on a socket in that folder (no TCP port), stopped and removed at the end. PostgreSQL
// refuses to run as root, so as root it runs as the postgres user (runuser).
#pragma once

#include <filesystem>
#include <string>

namespace slots::test {

class PgCluster {
 public:
  PgCluster();   // starts it; error() tells why not
  ~PgCluster();  // stops it and removes its folder
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Makes a new empty database and answers its postgresql:// address ("" on failure, with
  // the reason in error()).
  std::string NewDatabase();
  // Stops the cluster at once (as a crash would) and starts it again. False on failure.
  bool Restart();

 private:
  std::string Run(const std::string& command);  // "" when it succeeded, else its log
  std::filesystem::path dir_;
  std::filesystem::path bin_;
  std::string asUser_;  // the prefix that runs a command as the cluster's owner
  std::string error_;
  bool started_ = false;
  int databases_ = 0;
};

// The test process's cluster, started at first use and stopped when the process ends.
PgCluster& SharedPgCluster();

}  // namespace slots::test
