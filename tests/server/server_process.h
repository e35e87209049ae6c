// The slots-server program, started by a test with its stdout on a pipe and its port read
// from its first line; killed (SIGKILL) when the object goes.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// The constructor blocks until the child ends its first line or its output closes, so a test can
// send requests as soon as it returns with a nonzero port. If the pipe, the spawn or that line
// fails, port() stays 0, which callers check first.
extern char** environ;

namespace slots::test {

class ServerProcess {
 public:
  explicit ServerProcess(const std::string& database, std::vector<std::string> extra = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {
        std::string(SLOTS_TEST_BINARY_DIR) + "/app/server/slots-server", "--port", "0", "--db", database, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers borrow the strings in args, so args must be complete before this loop: a
    // later insertion could move them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // "slots-server: listening on http://127.0.0.1:PORT\n"
    std::string line;
    // With the parent's write end closed, a child that exits without a newline ends this read
    // instead of blocking it.
    char c;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const size_t colon = line.rfind(':');
    if (line.find("listening") != std::string::npos && colon != std::string::npos)
      port_ = std::stoi(line.substr(colon + 1));
  }
  ~ServerProcess() { Kill(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return static_cast<uint16_t>(port_); }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the pid may be reused; -1 makes the destructor's second Kill() do nothing.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace slots::test
