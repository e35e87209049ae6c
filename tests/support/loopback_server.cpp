/*
 * Runs a small HTTP server on the loopback address that records each complete request and answers
 * it with a scripted reply, one request per connection. A single thread owns the client
 * connections and gathers their bytes until a whole request can be cut out. The recorded requests
 * and the current reply are shared with the callers under one mutex, so a reply must be set before
 * the request it is meant for has fully arrived. A second class binds a port without listening on
 * it, so that connecting there is refused.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>

namespace slots::test {
namespace {

// Reads errno, so it has to be called straight after the failed system call.
[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "loopback server: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// Ignores case, as HTTP header names do; tolower is undefined for negative values, hence the
// casts.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Binds a TCP socket to 127.0.0.1 on a port the system picks; returns the fd and the port.
int BindLoopback(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Die("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Die("bind");
  socklen_t len = sizeof addr;
  // The bind asked for port 0, so the number the system chose has to be read back.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) Die("getsockname");
  *port = ntohs(addr.sin_port);
  return fd;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE and by default end
    // the process. A send may also take only part of the bytes, hence the loop.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client went away; nothing to tell it
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

// The first match wins; an absent header and an empty one both give "".
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return "";
}

LoopbackServer::LoopbackServer() {
  listenFd_ = BindLoopback(&port_);
  if (::listen(listenFd_, 64) != 0) Die("listen");
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) Die("pipe");
  // Started last, because Serve polls both the listening socket and the pipe.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  char stop = 'x';
  while (::write(wakePipe_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  // Join before closing: the thread still uses these descriptors until it sees the wake-up byte.
  thread_.join();
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  ::close(listenFd_);
}

std::string LoopbackServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// The reply stays in force for every later request until it is replaced.
void LoopbackServer::SetReply(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

void LoopbackServer::Reply(int status, std::string body, std::string contentType) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  SetReply(std::move(reply));
}

void LoopbackServer::NeverAnswer() {
  ScriptedReply reply;
  reply.neverAnswer = true;
  SetReply(std::move(reply));
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requestsTo(std::string_view target) const {
  std::vector<RecordedRequest> found;
  // Walks a copy of the records, so moving out of it leaves the server's own list whole.
  for (RecordedRequest& r : requests()) {
    if (r.target == target) found.push_back(std::move(r));
  }
  return found;
}

size_t LoopbackServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void LoopbackServer::Serve() {
  std::list<Connection> connections;
  for (;;) {
    // Rebuilt each round: slot 0 is the pipe, slot 1 the listener, and the connections follow in
    // list order from slot 2.
    std::vector<pollfd> fds;
    fds.push_back({wakePipe_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      Die("poll");
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) connections.push_back({fd, {}, false});
    }
    size_t i = 2;
    for (auto it = connections.begin(); it != connections.end(); ++i) {
      bool keep = true;
      // A connection accepted in this round has no slot yet: with two older ones fds has 4 entries
      // and the new one gets i = 4.
      if (i < fds.size() && fds[i].revents) {
        char buffer[16384];
        ssize_t n = ::recv(it->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          // Bytes after a recorded request are still read, then dropped; otherwise poll would keep
          // reporting them.
          if (!it->recorded) it->data.append(buffer, static_cast<size_t>(n));
          keep = Advance(*it);
        } else if (n == 0 || errno != EINTR) {
          keep = false;
        }
      }
      if (keep) {
        ++it;
      } else {
        ::close(it->fd);
        it = connections.erase(it);
      }
    }
  }
  for (auto& c : connections) ::close(c.fd);
}

// Returns whether the connection stays open. An incomplete request is parsed again from its start
// whenever more bytes arrive.
bool LoopbackServer::Advance(Connection& c) {
  if (c.recorded) return true;  // a request we never answer: wait for the client to give up
  size_t headerEnd = c.data.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return true;

  RecordedRequest request;
  std::string_view head(c.data.data(), headerEnd);
  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  size_t sp1 = requestLine.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
  size_t sp2 = requestLine.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
  if (sp1 != std::string_view::npos && sp2 != std::string_view::npos) {
    request.method = std::string(requestLine.substr(0, sp1));
    request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  }
  size_t contentLength = 0;
  // The head excludes the blank line, so the last header has no line end; lineEnd then becomes
  // npos and the loop stops after it.
  while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line =
        head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (SameName(name, "Content-Length")) contentLength = std::strtoull(std::string(value).c_str(), nullptr, 10);
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  size_t bodyStart = headerEnd + 4;
  // With headerEnd 50 and a length of 10, the body starts at 54 and 64 bytes are needed.
  if (c.data.size() < bodyStart + contentLength) return true;  // body still coming

  request.body = c.data.substr(bodyStart, contentLength);
  request.raw = c.data.substr(0, bodyStart + contentLength);
  ScriptedReply reply;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply goes out, so a client that has its answer can already find its
    // request in the list.
    requests_.push_back(std::move(request));
    reply = reply_;
  }
  c.recorded = true;
  if (reply.neverAnswer) return true;

  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
  response += "Content-Type: " + reply.contentType + "\r\n";
  for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
  if (!reply.omitLength) response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  response += "Connection: close\r\n\r\n";
  response += reply.body;
  SendAll(c.fd, response);
  // Makes Serve close the connection, which marks the end of the body when the length was omitted.
  return false;
}

// The socket stays bound for the object's lifetime, which keeps the system from picking this port
// for another socket.
RefusingPort::RefusingPort() { fd_ = BindLoopback(&port_); }

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace slots::test
