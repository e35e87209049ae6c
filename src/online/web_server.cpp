/*
 * Runs small HTTP exchanges through a poll loop in which every connection has its own buffers.
 * Start prepares the sockets and the wake pipe, then launches Serve; Serve feeds received bytes to
 * Advance, which parses them, calls the handler and queues the reply for later rounds to send. The
 * connection list belongs to Serve alone, so it needs no lock, and Stop reaches the loop only
 * through the pipe. One request is answered per connection, and the socket closes once the reply
 * is out.
 */
#include "online/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <list>

namespace slots {
namespace {

using Clock = std::chrono::steady_clock;

bool SameName(std::string_view a, std::string_view b) {
  // Bytes above 127 may be negative as char, which tolower does not accept, hence the casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
  }
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> DecodeComponent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must lie inside the text: "%4a" gives 4 * 16 + 10 = 74, the letter J, while
      // "%4" at the end fails the whole component.
      if (i + 2 >= s.size() || Hex(s[i + 1]) < 0 || Hex(s[i + 2]) < 0) return std::nullopt;
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

HttpResponse Refusal(int status, std::string why) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(why) + "\n";
  return r;
}

}  // namespace

// One client's state, touched by the serving thread only. It starts out reading into `in`, and
// once `replying` is set it only sends `out`; bodyStart and contentLength are meaningful only once
// the header has been parsed.
struct WebServer::Connection {
  int fd = -1;
  Clock::time_point lastActivity;
  std::string in;
  bool headerDone = false;
  size_t bodyStart = 0;
  size_t contentLength = 0;
  HttpRequest request;
  std::string out;  // the reply, once there is one
  size_t sent = 0;
  bool replying = false;
};

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return "";
}

const char* StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : "Error";
  }
}

std::optional<std::vector<std::pair<std::string, std::string>>> DecodeForm(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    // Splitting comes before decoding, so an encoded %26 or %3D stays part of its field. "a=1&&b"
    // gives a = "1" and b = "": the empty piece is skipped and a missing '=' means an empty value.
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto name = DecodeComponent(pair.substr(0, eq));
    auto value = DecodeComponent(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    fields.emplace_back(std::move(*name), std::move(*value));
  }
  return fields;
}

WebServer::WebServer(WebServerDef def, HttpHandler handler) : def_(std::move(def)), handler_(std::move(handler)) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Start(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(def_.port);
  if (::inet_pton(AF_INET, def_.bindAddress.c_str(), &addr.sin_addr) != 1) {
    if (error) *error = "not an IPv4 address: " + def_.bindAddress;
    return false;
  }
  // Non-blocking, so that the accept loop in Serve ends when the queue is empty instead of
  // stalling every connection.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return fail("socket");
  int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return fail("cannot bind " + def_.bindAddress + ":" + std::to_string(def_.port));
  }
  if (::listen(listenFd_, 128) != 0) return fail("listen");
  socklen_t len = sizeof addr;
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fail("getsockname");
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
  // The thread starts last: Serve reads listenFd_ and wakePipe_ without a lock, so both must be
  // final by now.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void WebServer::Stop() {
  if (thread_.joinable()) {
    char stop = 'x';
    while (::write(wakePipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // Joined before the descriptors close, since Serve polls them until it returns. Each is then
    // set to -1, so a second call finds nothing to close.
    thread_.join();
  }
  for (int& fd : wakePipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

void WebServer::Serve() {
  std::list<Connection> connections;
  const auto idle = std::chrono::seconds(def_.idleSeconds);
  for (;;) {
    // Rebuilt every round: slot 0 is the wake pipe, slot 1 the listening socket, and the
    // connections follow from slot 2 in list order.
    std::vector<pollfd> fds;
    fds.push_back({wakePipe_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (auto& c : connections) fds.push_back({c.fd, static_cast<short>(c.replying ? POLLOUT : POLLIN), 0});
    if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
    if (fds[0].revents) break;

    const auto now = Clock::now();
    size_t i = 2;
    // i advances with every connection, erased or not, so slot and connection stay paired: with A,
    // B, C in slots 2, 3, 4, dropping B still leads C to slot 4.
    for (auto it = connections.begin(); it != connections.end(); ++i) {
      Connection& c = *it;
      bool keep = true;
      const short events = i < fds.size() ? fds[i].revents : 0;
      if (events & (POLLERR | POLLNVAL)) {
        keep = false;
      } else if (c.replying && (events & (POLLOUT | POLLHUP))) {
        // A send may take only part of the reply, so `sent` marks where the next round goes on.
        // MSG_NOSIGNAL turns a vanished peer into an error result instead of a SIGPIPE.
        ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
          c.sent += static_cast<size_t>(n);
          c.lastActivity = now;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          keep = false;
        }
        if (c.sent == c.out.size()) keep = false;  // the whole reply is out: done
      } else if (!c.replying && (events & (POLLIN | POLLHUP))) {
        char buffer[16384];
        // Zero bytes means the peer closed its side before the request was complete, so the
        // connection is dropped; EAGAIN and EINTR just wait for the next round.
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          c.in.append(buffer, static_cast<size_t>(n));
          c.lastActivity = now;
          keep = Advance(c);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          keep = false;
        }
      }
      if (keep && now - c.lastActivity > idle) keep = false;
      if (keep) {
        ++it;
      } else {
        ::close(c.fd);
        it = connections.erase(it);
      }
    }

    // New clients are taken after the walk, as they have no slot in this round's fds; connections
    // closed above no longer count towards the limit.
    if (fds[1].revents & POLLIN) {
      for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (connections.size() >= def_.maxConnections) {
          static const char kBusy[] =
              "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          [[maybe_unused]] ssize_t ignored = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
          ::close(fd);
          continue;
        }
        Connection c;
        c.fd = fd;
        c.lastActivity = now;
        connections.push_back(std::move(c));
      }
    }
  }
  for (auto& c : connections) ::close(c.fd);
}

bool WebServer::Advance(Connection& c) {
  // Queues the response and switches the connection to sending; Serve writes it out from the next
  // round on. HEAD keeps the Content-Length of the body it leaves out. After an early refusal the
  // hook gets a partly filled request, for example an empty method after a bad request line.
  auto reply = [&](const HttpResponse& response) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + StatusText(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (c.request.method != "HEAD") out += response.body;
    c.out = std::move(out);
    c.sent = 0;
    c.replying = true;
    if (def_.onServed) def_.onServed(c.request, response);
    return true;
  };

  if (!c.headerDone) {
    size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (c.in.size() > def_.maxHeaderBytes) return reply(Refusal(431, "request header too large"));
      return true;
    }
    // A single read can bring the blank line in beyond the limit, so the size is checked here as
    // well.
    if (end > def_.maxHeaderBytes) return reply(Refusal(431, "request header too large"));
    c.headerDone = true;
    c.bodyStart = end + 4;

    std::string_view head(c.in.data(), end);
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    size_t sp1 = line.find(' ');
    // "POST /a?b=1 HTTP/1.1" has spaces at 4 and 11, giving target "/a?b=1", path "/a" and query
    // "b=1". Fewer or more than two spaces are refused.
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
      return reply(Refusal(400, "bad request line"));
    }
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!IsToken(method) || target.empty() || target.front() != '/') return reply(Refusal(400, "bad request line"));
    if (!version.starts_with("HTTP/1.")) return reply(Refusal(505, "HTTP/1.x only"));
    c.request.method = std::string(method);
    size_t q = target.find('?');
    c.request.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) c.request.query = std::string(target.substr(q + 1));

    std::optional<size_t> length;
    bool expectContinue = false;
    // lineEnd is the end of the previous line; npos means that was the last one, so a request
    // without headers skips the loop.
    while (lineEnd != std::string_view::npos) {
      size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      std::string_view h = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
      size_t colon = h.find(':');
      if (colon == std::string_view::npos || !IsToken(h.substr(0, colon))) return reply(Refusal(400, "bad header"));
      std::string_view name = h.substr(0, colon);
      std::string_view value = Trim(h.substr(colon + 1));
      if (SameName(name, "Transfer-Encoding")) return reply(Refusal(501, "send the body with Content-Length"));
      if (SameName(name, "Content-Length")) {
        size_t n = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be digits that fit size_t: "12a" stops short, "+5" has no digit at
        // its start. A repeated header passes only with the same number.
        if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || (length && *length != n)) {
          return reply(Refusal(400, "bad Content-Length"));
        }
        length = n;
      }
      if (SameName(name, "Expect") && SameName(value, "100-continue")) expectContinue = true;
      c.request.headers.emplace_back(std::string(name), std::string(value));
    }
    c.contentLength = length.value_or(0);
    if (c.contentLength > def_.maxBodyBytes) return reply(Refusal(413, "request body too large"));
    // Sent only while no body byte has arrived: a client that waits for this go-ahead would
    // otherwise hold its body back.
    if (expectContinue && c.in.size() == c.bodyStart && c.contentLength > 0) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      [[maybe_unused]] ssize_t ignored = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
    }
  }

  if (c.in.size() < c.bodyStart + c.contentLength) return true;  // body still coming
  c.request.body = c.in.substr(c.bodyStart, c.contentLength);
  c.in.clear();
  HttpResponse response;
  // An exception leaving the thread's function would end the process, so it becomes a 500 here.
  try {
    response = handler_(c.request);
  } catch (...) {
    response = Refusal(500, "internal error");
  }
  return reply(response);
}

}  // namespace slots
