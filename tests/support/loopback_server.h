// A tiny HTTP/1.1 server for tests, on 127.0.0.1 only, at a port the system picks.
//
// It records every request byte for byte as it arrived, and answers each one with the
// scripted reply (status, body, content type) and closes the connection, or never answers
// at all (the connection stays open until the server is destroyed). It understands
// request bodies given by Content-Length, which is what our client sends.
// Runs on its own thread; every member is safe to call from the test's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace slots::test {

struct RecordedRequest {
  std::string raw;  // every byte of the request: request line, headers, body
  std::string method;
  std::string target;                                        // as sent, e.g. "/SLOTs/PHP/jackpot.php"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  bool neverAnswer = false;
  std::vector<std::pair<std::string, std::string>> headers;  // sent after Content-Type
  bool omitLength = false;  // no Content-Length: the body ends when the connection closes
};

class LoopbackServer {
 public:
  LoopbackServer();  // listening when it returns; aborts the test program if it cannot bind
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(std::string_view path = "/") const;

  // The reply to every request that completes from now on.
  void SetReply(ScriptedReply reply);
  void Reply(int status, std::string body, std::string contentType = "text/plain");
  void NeverAnswer();

  std::vector<RecordedRequest> requests() const;
  // Only those whose target is `target` (a machine scene also posts to the ranking paths).
  std::vector<RecordedRequest> requestsTo(std::string_view target) const;
  size_t requestCount() const;

 private:
  struct Connection {
    int fd = -1;
    std::string data;
    bool recorded = false;
  };

  void Serve();
  // Records and answers the request in c when it is complete. Returns false to close c.
  bool Advance(Connection& c);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  ScriptedReply reply_;                    // guarded by mutex_
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
};

// A port on 127.0.0.1 where nothing listens: bound but not listening, so a connection is
// refused at once. The port stays reserved until the object is destroyed.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace slots::test
