// The server: one acceptor, one session per connection, a few threads running them.
//
// Sections: form decoding and status texts; the shared state (counters, TLS context); the
// session (deadline, slow check, read, answer); the acceptor; WebServer.
#include "server/web_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

namespace slots {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// --- form decoding and status texts -----------------------------------------------------------

namespace {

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
      if (i + 2 >= s.size() || Hex(s[i + 1]) < 0 || Hex(s[i + 2]) < 0) return std::nullopt;
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

HttpResponse Refusal(int status, std::string_view why) {
  HttpResponse r;
  r.status = status;
  r.body = std::string(why) + "\n";
  return r;
}

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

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
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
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

// --- client addresses ----------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

asio::ip::address Unmapped(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

std::string GroupOf(const asio::ip::address& address) {
  const asio::ip::address a = Unmapped(address);
  if (a.is_v4()) return a.to_string();
  auto bytes = a.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string AddressGroup(std::string_view address) {
  beast::error_code ec;
  const auto a = asio::ip::make_address(std::string(address), ec);
  return ec ? std::string() : GroupOf(a);
}

// --- the shared state ----------------------------------------------------------------------------

namespace {

// What the sweep of a thread watches in each of its connections. Only that thread touches it.
struct Watched {
  enum class Phase { Reading, Handling, Writing };
  virtual ~Watched() = default;
  virtual void Close() = 0;
  Phase phase = Phase::Reading;
  Clock::time_point since = Clock::now();  // when the phase began
  bool markedSlow = false;
  std::string group;  // its client's AddressGroup; "" for a trusted proxy
};

// What one client address holds, for its limits.
struct PerAddress {
  size_t connections = 0;
  size_t slow = 0;
  double tokens = 0;  // new connections it may still open now
  Clock::time_point refilled;
};

// One thread: its io_context and the connections it serves. A connection lives on one of
// them, so its handlers never run at once and need no strand, and the threads share no
// queue. Deadlines are checked by a sweep every few tens of milliseconds rather than by a
// timer per request, which would cost a system call each.
struct Worker {
  Worker() : io(1), sweep(io) {}
  asio::io_context io;
  asio::steady_timer sweep;
  std::vector<std::weak_ptr<Watched>> watched;
};

}  // namespace

// Lives as long as the server or any reply still in a handler's hands, whichever is longer,
// so a late reply finds a valid (possibly stopped) io_context.
struct WebServer::Shared : std::enable_shared_from_this<WebServer::Shared> {
  explicit Shared(const WebServerDef& d, HttpAsyncHandler h)
      : def(d), handler(std::move(h)), ssl(asio::ssl::context::tls_server) {
    for (int i = 0; i < std::max(1, d.threads); ++i) workers.push_back(std::make_unique<Worker>());
  }

  WebServerDef def;
  HttpAsyncHandler handler;
  asio::ssl::context ssl;
  std::atomic<size_t> connections{0};
  std::atomic<size_t> slow{0};
  std::atomic<size_t> answersWriting{0};
  std::atomic<size_t> bytesWriting{0};
  size_t maxSlow = 0;
  std::vector<asio::ip::address> trusted;  // proxies

  // Per client address (AddressGroup). An entry goes once its address holds nothing and its
  // bucket is full again, so the table holds only addresses active within a few seconds.
  std::mutex addressMutex;
  std::unordered_map<std::string, PerAddress> addresses;
  Clock::time_point lastTidy = Clock::now();

  double Burst() const { return std::max(1.0, 2 * def.newConnectionsPerSecondPerAddress); }
  void Refill(PerAddress& a, Clock::time_point now) const {
    const double rate = def.newConnectionsPerSecondPerAddress;
    a.tokens = std::min(Burst(), a.tokens + rate * std::chrono::duration<double>(now - a.refilled).count());
    a.refilled = now;
  }
  // A new connection from the group: false when the address holds too many or opens them
  // too fast.
  bool Admit(const std::string& group) {
    const auto now = Clock::now();
    std::lock_guard lock(addressMutex);
    auto [it, fresh] = addresses.try_emplace(group);
    PerAddress& a = it->second;
    if (fresh) {
      a.tokens = Burst();
      a.refilled = now;
    }
    Refill(a, now);
    if (def.maxConnectionsPerAddress && a.connections >= def.maxConnectionsPerAddress) return false;
    if (def.newConnectionsPerSecondPerAddress > 0) {
      if (a.tokens < 1) return false;
      a.tokens -= 1;
    }
    ++a.connections;
    return true;
  }
  void Leave(const std::string& group) {
    std::lock_guard lock(addressMutex);
    if (auto it = addresses.find(group); it != addresses.end() && it->second.connections) --it->second.connections;
  }
  // One more slow request of the group: false when it has as many as it may.
  bool MarkSlow(const std::string& group) {
    std::lock_guard lock(addressMutex);
    PerAddress& a = addresses[group];
    if (def.maxSlowPerAddress && a.slow >= def.maxSlowPerAddress) return false;
    ++a.slow;
    return true;
  }
  void Unslow(const std::string& group) {
    std::lock_guard lock(addressMutex);
    if (auto it = addresses.find(group); it != addresses.end() && it->second.slow) --it->second.slow;
  }
  void Tidy() {
    const auto now = Clock::now();
    std::lock_guard lock(addressMutex);
    if (now - lastTidy < std::chrono::seconds(1)) return;
    lastTidy = now;
    for (auto it = addresses.begin(); it != addresses.end();) {
      Refill(it->second, now);
      const bool idle = it->second.connections == 0 && it->second.slow == 0 && it->second.tokens >= Burst();
      it = idle ? addresses.erase(it) : std::next(it);
    }
  }
  bool Trusted(const asio::ip::address& a) const {
    return std::find(trusted.begin(), trusted.end(), Unmapped(a)) != trusted.end();
  }
  // The client of a request from `peer`: behind a trusted proxy, the last address it
  // forwards that is not a proxy itself.
  std::string ClientOf(const asio::ip::address& peer, const HttpRequest& request) const {
    if (!Trusted(peer)) return Unmapped(peer).to_string();
    std::string forwarded = request.header("X-Forwarded-For");
    std::string_view rest = forwarded;
    while (!rest.empty()) {
      const size_t comma = rest.rfind(',');
      const std::string entry = Trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
      beast::error_code ec;
      const auto a = asio::ip::make_address(entry, ec);
      if (ec) break;  // not an address: believe nothing further left
      if (!Trusted(a)) return Unmapped(a).to_string();
    }
    return Unmapped(peer).to_string();
  }
  std::vector<std::thread> threads;
  // Declared after everything a session touches: destroying them destroys the sessions that
  // still wait in them, which read the counters and the TLS context on their way out.
  std::vector<std::unique_ptr<Worker>> workers;
  size_t nextWorker = 0;  // the acceptor's thread only
  std::optional<tcp::acceptor> acceptor;
};

namespace {

using Shared = WebServer::Shared;

// Maps a failed read to the answer it deserves; nullopt: close without one (the peer left).
std::optional<HttpResponse> AnswerToReadError(const beast::error_code& ec) {
  if (ec == http::error::header_limit) return Refusal(431, "request header too large");
  if (ec == http::error::body_limit) return Refusal(413, "request body too large");
  if (ec == http::error::bad_version) return Refusal(505, "HTTP/1.x only");
  if (ec == beast::error::timeout) return Refusal(408, "the request took too long");
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
    return Refusal(400, "bad request");
  }
  return std::nullopt;
}

// The request line and headers as the handler sees them.
HttpRequest FromHeader(const http::request_header<>& header) {
  HttpRequest request;
  request.method = std::string(header.method_string());
  std::string_view target(header.target().data(), header.target().size());
  size_t q = target.find('?');
  request.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
  for (const auto& field : header) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  return request;
}

// What a well-formed header may still be refused for.
std::optional<HttpResponse> RefuseHeader(const http::request_header<>& header) {
  const auto target = header.target();
  if (target.empty() || target.front() != '/') return Refusal(400, "bad request line");
  if (header.version() != 10 && header.version() != 11) return Refusal(505, "HTTP/1.x only");
  if (header.find(http::field::transfer_encoding) != header.end()) {
    return Refusal(501, "send the body with Content-Length");
  }
  return std::nullopt;
}

void Limit(http::request_parser<http::string_body>& parser, const WebServerDef& def) {
  parser.header_limit(static_cast<uint32_t>(std::min<size_t>(def.maxHeaderBytes, UINT32_MAX)));
  parser.body_limit(def.maxBodyBytes);
}

// --- the session ---------------------------------------------------------------------------------

template <class Stream>
class Session : public Watched, public std::enable_shared_from_this<Session<Stream>> {
 public:
  // The session does not own the shared state: the io_context that runs it lives there.
  template <class... Args>
  Session(Shared* shared, asio::ip::address peer, std::string addressGroup, Args&&... args)
      : shared_(shared), peer_(peer), stream_(std::forward<Args>(args)...) {
    group = std::move(addressGroup);
  }

  ~Session() override {
    Unslow();
    if (!group.empty()) shared_->Leave(group);
    shared_->connections.fetch_sub(1);
  }

  // On the worker's thread, like everything of a session.
  void Run(Worker& worker) {
    worker.watched.push_back(std::static_pointer_cast<Watched>(this->shared_from_this()));
    // The handshake counts toward the first request's deadline.
    Enter(Phase::Reading);
    if constexpr (kTls) {
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->Close();
        self->ReadHeader(false);
      });
    } else {
      ReadHeader(false);
    }
  }

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  void Enter(Phase next) {
    if (next != Phase::Reading) Unslow();
    phase = next;
    since = Clock::now();
  }

  void Unslow() {
    if (markedSlow) {
      shared_->slow.fetch_sub(1);
      if (!group.empty()) shared_->Unslow(group);
    }
    markedSlow = false;
  }

  void ReadHeader(bool again) {
    if (again) Enter(Phase::Reading);
    parser_.emplace();
    Limit(*parser_, shared_->def);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    const auto& header = parser_->get();
    request_ = FromHeader(header);
    request_.peer = shared_->ClientOf(peer_, request_);
    if (auto refusal = RefuseHeader(header)) return Refuse(std::move(*refusal));
    const auto expect = header.find(http::field::expect);
    if (expect != header.end() && SameName(expect->value(), "100-continue") && !parser_->is_done()) {
      auto cont = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      asio::async_write(stream_, asio::buffer(*cont),
                        [self = this->shared_from_this(), cont](beast::error_code wec, size_t) {
                          if (wec) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
  }

  void OnReadError(beast::error_code ec) {
    std::optional<HttpResponse> answer = AnswerToReadError(ec);
    if (!answer || closed_) return Close();  // a peer that left, or one the sweep cut off, wants nothing
    Refuse(std::move(*answer));
  }

  void OnBody(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    Enter(Phase::Handling);
    auto message = parser_->release();
    keepAlive_ = message.keep_alive();
    head_ = message.method() == http::verb::head;
    request_.body = std::move(message.body());

    // The reply may come from any thread, now or later; it lands on this session's strand.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    struct Guard {
      std::function<void(HttpResponse)> send;
      std::shared_ptr<std::atomic<bool>> answered;
      ~Guard() {
        if (!answered->exchange(true)) send(Refusal(500, "no answer"));
      }
    };
    auto guard = std::make_shared<Guard>();
    guard->answered = answered;
    guard->send = [self = this->shared_from_this(), keep = shared_->shared_from_this()](HttpResponse response) {
      asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->Write(std::move(response), self->keepAlive_);
      });
    };
    HttpReply reply = [guard](HttpResponse response) {
      if (guard->answered->exchange(true)) return;
      guard->send(std::move(response));
    };
    HttpRequest request = request_;
    try {
      shared_->handler(std::move(request), std::move(reply));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "web server: the handler failed: %s\n", e.what());
      // The guard answers 500 once the last copy of the reply is gone.
    }
  }

  void Refuse(HttpResponse response) {
    head_ = false;
    Write(std::move(response), false);
  }

  void Write(HttpResponse response, bool keepAlive) {
    if (response.status >= 400) keepAlive = false;  // after a refusal the stream may be out of step
    if (shared_->def.onServed) shared_->def.onServed(request_, response);
    std::shared_ptr<const std::string> bytes = response.sharedBody;
    if (!bytes) bytes = std::make_shared<const std::string>(std::move(response.body));
    auto message = std::make_shared<http::response<http::span_body<const char>>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    message->reason(StatusText(response.status));
    message->set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers) message->set(name, value);
    message->keep_alive(keepAlive);
    message->content_length(bytes->size());
    const size_t sent = head_ ? 0 : bytes->size();
    message->body() = http::span_body<const char>::value_type(bytes->data(), sent);
    Enter(Phase::Writing);
    shared_->answersWriting.fetch_add(1);
    shared_->bytesWriting.fetch_add(sent);
    http::async_write(stream_, *message,
                      [self = this->shared_from_this(), message, bytes, sent, keepAlive](beast::error_code ec, size_t) {
                        self->shared_->answersWriting.fetch_sub(1);
                        self->shared_->bytesWriting.fetch_sub(sent);
                        if (ec || !keepAlive) return self->Close();
                        self->ReadHeader(true);
                      });
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
  }

  Shared* shared_;
  asio::ip::address peer_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  bool closed_ = false;
  bool keepAlive_ = false;
  bool head_ = false;
};

// --- the acceptor --------------------------------------------------------------------------------

// Every few tens of milliseconds: cuts off the requests past their deadline, and counts the
// ones past slowSeconds as slow, closing those beyond the allowed number.
void Sweep(Shared* shared, Worker* worker) {
  const auto now = Clock::now();
  const auto deadline = Seconds(shared->def.requestSeconds);
  const auto slowAfter = Seconds(shared->def.slowSeconds);
  auto& list = worker->watched;
  for (size_t i = 0; i < list.size();) {
    std::shared_ptr<Watched> w = list[i].lock();
    if (!w) {
      list[i] = std::move(list.back());
      list.pop_back();
      continue;
    }
    ++i;
    if (w->phase == Watched::Phase::Handling) continue;
    if (now - w->since > deadline) {
      w->Close();
    } else if (w->phase == Watched::Phase::Reading && !w->markedSlow && now - w->since > slowAfter) {
      if (shared->slow.fetch_add(1) >= shared->maxSlow) {
        shared->slow.fetch_sub(1);
        w->Close();  // too many slow ones already: this one makes room
      } else if (!w->group.empty() && !shared->MarkSlow(w->group)) {
        shared->slow.fetch_sub(1);
        w->Close();  // its address has as many slow ones as it may
      } else {
        w->markedSlow = true;
      }
    }
  }
  if (worker == shared->workers.front().get()) shared->Tidy();
  const double period = std::clamp(std::min(shared->def.slowSeconds, shared->def.requestSeconds) / 4, 0.005, 0.05);
  worker->sweep.expires_after(Seconds(period));
  worker->sweep.async_wait([shared, worker](beast::error_code ec) {
    if (!ec) Sweep(shared, worker);
  });
}

void Accept(Shared* shared) {
  Worker& worker = *shared->workers[shared->nextWorker++ % shared->workers.size()];
  shared->acceptor->async_accept(worker.io, [shared, &worker](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !shared->acceptor->is_open()) return;
    if (!ec) {
      beast::error_code peerError;
      const asio::ip::address peer = socket.remote_endpoint(peerError).address();
      const std::string group = peerError || shared->Trusted(peer) ? std::string() : GroupOf(peer);
      const bool full = shared->connections.fetch_add(1) >= shared->def.maxConnections;
      if (full || (!group.empty() && !shared->Admit(group))) {
        shared->connections.fetch_sub(1);
        // Full: say so at once and close, without waiting for the request.
        if (shared->def.certFile.empty()) {
          static constexpr std::string_view kBusy =
              "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          beast::error_code ignored;
          socket.non_blocking(true, ignored);
          socket.write_some(asio::buffer(kBusy.data(), kBusy.size()), ignored);
        }
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
      } else if (beast::error_code nodelay;
                 socket.set_option(tcp::no_delay(true), nodelay), shared->def.certFile.empty()) {
        // The accept completes on the acceptor's thread; the session starts on its own.
        auto session = std::make_shared<Session<beast::tcp_stream>>(shared, peer, group, std::move(socket));
        asio::post(worker.io, [session, &worker] { session->Run(worker); });
      } else {
        auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(shared, peer, group,
                                                                                       std::move(socket), shared->ssl);
        asio::post(worker.io, [session, &worker] { session->Run(worker); });
      }
    }
    Accept(shared);
  });
}

}  // namespace

std::variant<HttpRequest, HttpResponse> ReadRequest(std::string_view bytes, const WebServerDef& def) {
  http::request_parser<http::string_body> parser;
  Limit(parser, def);
  // Header first, checked before any body byte is read, as a connection does: the body is
  // never read as chunks.
  parser.eager(false);
  beast::error_code ec;
  size_t used = 0;
  bool checked = false;
  for (;;) {
    const size_t n = parser.put(asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    if (ec == http::error::need_more) {
      ec = {};
      if (n == 0 || used == bytes.size()) return Refusal(408, "the request took too long");  // it never completes
      continue;
    }
    if (ec) break;
    if (parser.is_header_done() && !checked) {
      checked = true;
      if (auto refusal = RefuseHeader(parser.get())) return std::move(*refusal);
      if (parser.is_done()) break;
      parser.eager(true);
      continue;
    }
    if (parser.is_done()) break;
    if (n == 0) return Refusal(408, "the request took too long");
  }
  if (ec) return AnswerToReadError(ec).value_or(Refusal(400, "bad request"));
  HttpRequest request = FromHeader(parser.get());
  request.body = std::move(parser.get().body());
  return request;
}

// --- WebServer -----------------------------------------------------------------------------------

WebServer::WebServer(WebServerDef def, HttpAsyncHandler handler) : def_(std::move(def)), handler_(std::move(handler)) {}

WebServer::WebServer(WebServerDef def, HttpHandler handler)
    : WebServer(std::move(def), HttpAsyncHandler([handler = std::move(handler)](HttpRequest request, HttpReply reply) {
                  reply(handler(request));
                })) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Start(std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    shared_.reset();
    return false;
  };
  shared_ = std::make_shared<Shared>(def_, handler_);
  shared_->maxSlow = def_.maxSlowConnections ? def_.maxSlowConnections : std::max<size_t>(1, def_.maxConnections / 2);

  for (const std::string& proxy : def_.trustedProxies) {
    beast::error_code ec;
    const auto a = asio::ip::make_address(proxy, ec);
    if (ec) return fail("not an IP address (a trusted proxy): " + proxy);
    shared_->trusted.push_back(Unmapped(a));
  }
  if (def_.certFile.empty() != def_.keyFile.empty()) return fail("TLS needs both a certificate and a key");
  if (!def_.certFile.empty()) {
    beast::error_code ec;
    shared_->ssl.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                 asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                 asio::ssl::context::no_tlsv1_1,
                             ec);
    shared_->ssl.use_certificate_chain_file(def_.certFile.string(), ec);
    if (ec) return fail("cannot use the certificate " + def_.certFile.string() + ": " + ec.message());
    shared_->ssl.use_private_key_file(def_.keyFile.string(), asio::ssl::context::pem, ec);
    if (ec) return fail("cannot use the key " + def_.keyFile.string() + ": " + ec.message());
  }

  beast::error_code ec;
  const auto address = asio::ip::make_address(def_.bindAddress, ec);
  if (ec) return fail("not an IP address: " + def_.bindAddress);
  const tcp::endpoint endpoint(address, def_.port);
  shared_->acceptor.emplace(shared_->workers[0]->io);
  auto& acceptor = *shared_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (ec) return fail("cannot bind " + def_.bindAddress + ":" + std::to_string(def_.port) + ": " + ec.message());
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("cannot listen: " + ec.message());
  port_ = acceptor.local_endpoint().port();

  Accept(shared_.get());
  for (int i = 0; i < std::max(1, def_.threads); ++i) {
    Worker* worker = shared_->workers[static_cast<size_t>(i)].get();
    asio::post(worker->io, [shared = shared_.get(), worker] { Sweep(shared, worker); });
    shared_->threads.emplace_back([worker] { worker->io.run(); });
  }
  return true;
}

WebServer::Stats WebServer::stats() const {
  Stats stats;
  if (!shared_) return stats;
  stats.connections = shared_->connections.load();
  stats.answersWriting = shared_->answersWriting.load();
  stats.bytesWriting = shared_->bytesWriting.load();
  return stats;
}

void WebServer::Stop() {
  if (!shared_) return;
  for (auto& worker : shared_->workers) worker->io.stop();
  for (auto& thread : shared_->threads) thread.join();
  shared_->threads.clear();
  shared_.reset();
}

}  // namespace slots
