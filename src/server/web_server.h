// The HTTP/1.1 server under the game's web services (slots-server), on Boost.Beast and
// Boost.Asio, with TLS (OpenSSL) when a certificate and key are given.
//
// A few threads serve every connection. Each request is read whole (header, then body by
// Content-Length) within one deadline, however slowly it trickles in, then handed to the
// handler, which answers once, at once or later from any thread. Keep-alive connections
// read their next request under the same deadline. Limits keep a hostile or broken client
// from holding the server:
//   - header and body sizes (431, 413), a whole-request deadline (408 and close);
//   - a connection count: past it a new connection gets 503 at once and is closed;
//   - slow requests: a request (or a keep-alive wait) still incomplete after slowSeconds
//     counts as slow, and at most maxSlowConnections may be slow at once; a connection that
//     becomes slow beyond that is closed. So clients that send their request at once always
//     find free slots, whatever a crowd of slow ones does;
//   - one answer on its way per connection (see Stats), cut off at the deadline when its
//     client does not read it;
//   - per client address (an IPv6 address counts by its /64): connections held, new
//     connections a second (a bucket of twice that many, refilled at that rate) and slow
//     requests, so one address cannot take the slots that the others need. Past the first
//     two a new connection gets 503 at once; past the third a slow one is closed.
// A trusted proxy (a load balancer) is exempt from the per-address limits, and the address
// it forwards ("X-Forwarded-For", its last entry that is not a trusted proxy) is the one a
// request is known by (HttpRequest::peer).
// Refusals close the connection; "Transfer-Encoding" is refused (501), so a body is only
// ever framed one way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace slots {

struct HttpRequest {
  std::string method;                                        // as sent, e.g. "POST"
  std::string path;                                          // the target up to '?', still percent-encoded
  std::string query;                                         // after '?', without it
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  std::string peer;  // the client's address ("" when not from a connection)

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  // When set, sent instead of `body`: bytes that many answers share (a picture), so a crowd
  // of clients asking for it holds one copy, not one each.
  std::shared_ptr<const std::string> sharedBody;
  std::string contentType = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

// Answers the request it was given. Call it once, from any thread; a reply dropped without
// a call answers 500. It stays safe to call after the server stopped (the answer is lost).
using HttpReply = std::function<void(HttpResponse)>;
// Handler calls run on the server's threads, several at once: the handler guards its state.
using HttpAsyncHandler = std::function<void(HttpRequest, HttpReply)>;
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Told about every answered request (also the ones refused before the handler), on a
// server thread, possibly several at once.
using HttpServedHook = std::function<void(const HttpRequest&, const HttpResponse&)>;

struct WebServerDef {
  std::string bindAddress = "127.0.0.1";  // an IPv4 or IPv6 address; "0.0.0.0" for every interface
  uint16_t port = 0;                      // 0: the system picks one (see WebServer::port)
  size_t maxHeaderBytes = 16 * 1024;
  size_t maxBodyBytes = 1024 * 1024;
  size_t maxConnections = 256;
  double requestSeconds = 5;      // the whole request: TLS handshake, header and body
  double slowSeconds = 1;         // a request still incomplete after this long is slow
  size_t maxSlowConnections = 0;  // 0: half of maxConnections
  // Per client address; 0 lifts the limit.
  size_t maxConnectionsPerAddress = 64;
  double newConnectionsPerSecondPerAddress = 50;
  size_t maxSlowPerAddress = 16;
  // Addresses of load balancers whose "X-Forwarded-For" names the client.
  std::vector<std::string> trustedProxies;
  int threads = 2;
  // Both set: the server speaks TLS only (PEM files: the certificate chain, the private key).
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
  HttpServedHook onServed;
};

class WebServer {
 public:
  WebServer(WebServerDef def, HttpAsyncHandler handler);
  WebServer(WebServerDef def, HttpHandler handler);
  ~WebServer();  // stops
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Loads the TLS files, binds, listens and starts serving on threads of its own. False
  // with the reason in *error when the address or the files cannot be used.
  bool Start(std::string* error = nullptr);
  // Closes every connection and waits for the serving threads. Safe to call twice.
  void Stop();

  uint16_t port() const { return port_; }  // the bound port, once started

  // A connection has at most one answer on its way at a time: it reads its next request only
  // once the last answer is written, and an answer its client does not read is cut off with
  // the connection at the request deadline. What the answers being written hold:
  struct Stats {
    size_t connections = 0;
    size_t answersWriting = 0;
    size_t bytesWriting = 0;  // their bodies (a shared body counted for each answer)
  };
  Stats stats() const;
  bool tls() const { return !def_.certFile.empty(); }

  struct Shared;

 private:
  WebServerDef def_;
  HttpAsyncHandler handler_;
  std::shared_ptr<Shared> shared_;
  uint16_t port_ = 0;
};

// Reads one request from bytes exactly as a connection of the server would (the same limits
// and refusals): the request, or the refusal the server would send (408 for bytes that end
// before the request does). For checking the reading of hostile input without a socket.
std::variant<HttpRequest, HttpResponse> ReadRequest(std::string_view bytes, const WebServerDef& def);

// The fields of an "application/x-www-form-urlencoded" body, in order ('+' is a space,
// %XX a byte). nullopt when a '%' is not followed by two hex digits.
std::optional<std::vector<std::pair<std::string, std::string>>> DecodeForm(std::string_view body);

// "OK", "Not Found"...: the reason phrase of a status code.
const char* StatusText(int status);

// The client a request comes from, as the per-address limits count it: an IPv4 address as
// it is, an IPv6 one by its /64 (one subscriber's network), an IPv4-mapped one as IPv4. ""
// for text that is no address.
std::string AddressGroup(std::string_view address);

// True when the names are equal ignoring ASCII case (header names, media types).
bool SameName(std::string_view a, std::string_view b);

}  // namespace slots
