// A minimal HTTP/1.1 server on POSIX sockets for the game's own web services (the jackpot
// server program, slots-server).
//
// One thread serves every connection with poll(): it reads a request (body by
// Content-Length only), hands it to the handler, writes the reply and closes the
// connection. Handler calls are therefore never concurrent. Limits keep a hostile or broken
// client from holding the server: header and body sizes, a connection count and an idle
// time after which a silent connection is dropped. Plain HTTP: put a TLS proxy in front of
// it when it faces the internet.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace slots {

struct HttpRequest {
  std::string method;  // as sent, e.g. "POST"
  std::string path;    // the target up to '?', still percent-encoded
  std::string query;   // after '?', without it
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Told about every answered request (also the ones refused before the handler).
using HttpServedHook = std::function<void(const HttpRequest&, const HttpResponse&)>;

struct WebServerDef {
  std::string bindAddress = "127.0.0.1";  // IPv4 dotted address; "0.0.0.0" for every interface
  uint16_t port = 0;                      // 0: the system picks one (see WebServer::port)
  size_t maxHeaderBytes = 16 * 1024;
  size_t maxBodyBytes = 1024 * 1024;
  size_t maxConnections = 256;
  int idleSeconds = 15;  // a connection that sends nothing for this long is closed
  HttpServedHook onServed;
};

class WebServer {
 public:
  WebServer(WebServerDef def, HttpHandler handler);
  ~WebServer();  // stops
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds, listens and starts serving on a thread of its own. False with the reason in
  // *error when the address cannot be used.
  bool Start(std::string* error = nullptr);
  // Closes every connection and waits for the serving thread. Safe to call twice.
  void Stop();

  uint16_t port() const { return port_; }  // the bound port, once started

 private:
  struct Connection;
  void Serve();
  bool Advance(Connection& c);  // false: close c

  WebServerDef def_;
  HttpHandler handler_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;
};

// The fields of an "application/x-www-form-urlencoded" body, in order ('+' is a space,
// %XX a byte). nullopt when a '%' is not followed by two hex digits.
std::optional<std::vector<std::pair<std::string, std::string>>> DecodeForm(std::string_view body);

// "OK", "Not Found"...: the reason phrase of a status code.
const char* StatusText(int status);

}  // namespace slots
