// The HTTP server against raw sockets on loopback: malformed requests and their answers,
// keep-alive, the whole-request deadline, 503 when full, slow clients capped, and TLS with a
// certificate the test makes.
#include "server/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

// A blocking loopback connection with a receive time-out, so a broken server fails the test
// instead of hanging it.
class Socket {
 public:
  // `from`: the loopback address the connection comes from (all of 127/8 is loopback).
  explicit Socket(uint16_t port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool connected() const { return connected_; }
  bool Send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  void EndSending() { ::shutdown(fd_, SHUT_WR); }
  // Everything until the server closes (or the time-out).
  std::string ReadAll() {
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    return reply;
  }
  // One reply framed by its Content-Length; "" when the connection ends first.
  std::string ReadOne() {
    for (;;) {
      const size_t end = in_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t at = in_.find("Content-Length: ");
        const size_t length = at < end ? std::stoul(in_.substr(at + 16)) : 0;
        if (in_.size() >= end + 4 + length) {
          std::string one = in_.substr(0, end + 4 + length);
          in_.erase(0, one.size());
          return one;
        }
      }
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return "";
      in_.append(buffer, static_cast<size_t>(n));
    }
  }
  // True when the server closed the connection (EOF or reset) within the time-out.
  bool ClosedByServer() {
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string in_;
};

// Sends the request, says it is all, and reads the reply until the server closes.
std::string Exchange(uint16_t port, const std::string& request, const char* from = nullptr) {
  Socket s(port, from);
  if (!s.connected()) return "connect failed";
  s.Send(request);
  s.EndSending();
  return s.ReadAll();
}

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

HttpResponse Echo(const HttpRequest& r) {
  HttpResponse response;
  response.body = "got " + r.method + " " + r.path + " [" + r.body + "]";
  return response;
}

class WebServerTest : public testing::Test {
 protected:
  void StartWith(WebServerDef d) {
    def = d;
    server = std::make_unique<WebServer>(def, [this](const HttpRequest& r) {
      seen.fetch_add(1);
      if (r.path == "/query") lastQuery = r.query + "|" + r.header("x-y");
      return Echo(r);
    });
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }
  void SetUp() override {
    WebServerDef limits;
    limits.maxHeaderBytes = 1024;
    limits.maxBodyBytes = 64;
    StartWith(limits);
  }

  WebServerDef def;
  std::atomic<int> seen{0};
  std::string lastQuery;  // written by a server thread before its reply, read after it
  std::unique_ptr<WebServer> server;
};

TEST_F(WebServerTest, AnswersAWellFormedRequest) {
  const std::string reply =
      Exchange(server->port(), "POST /query?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-Y:  z \r\n\r\nhello");
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.ends_with("\r\n\r\ngot POST /query [hello]")) << reply;
  EXPECT_NE(reply.find("Content-Length: 23\r\n"), std::string::npos) << reply;
  EXPECT_EQ(lastQuery, "x=1|z");
}

TEST_F(WebServerTest, RefusesBrokenOrOversizedRequests) {
  struct Case {
    std::string request;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET noslash HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/2\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
      {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
      {"GET / HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusLine(Exchange(server->port(), c.request)), c.status) << c.request;
    // Reading the same bytes without a socket (what the fuzz targets do) refuses them alike.
    const auto offline = ReadRequest(c.request, def);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(offline)) << c.request;
    const int status = std::get<HttpResponse>(offline).status;
    EXPECT_EQ("HTTP/1.1 " + std::to_string(status) + " " + StatusText(status), c.status) << c.request;
  }
  EXPECT_EQ(seen.load(), 0);
  const auto whole = ReadRequest("POST /q?a=b HTTP/1.1\r\nContent-Length: 2\r\nX: y\r\n\r\nhi", def);
  ASSERT_TRUE(std::holds_alternative<HttpRequest>(whole));
  EXPECT_EQ(std::get<HttpRequest>(whole).body, "hi");
  EXPECT_EQ(std::get<HttpRequest>(whole).query, "a=b");
  EXPECT_EQ(std::get<HttpRequest>(whole).header("x"), "y");
  EXPECT_EQ(std::get<HttpResponse>(ReadRequest("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhi", def)).status, 408);
}

TEST_F(WebServerTest, HeadGetsNoBody) {
  const std::string reply = Exchange(server->port(), "HEAD /x HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.ends_with("\r\n\r\n")) << reply;
  EXPECT_NE(reply.find("Content-Length: 14\r\n"), std::string::npos) << reply;
}

TEST_F(WebServerTest, KeepsAConnectionForTheNextRequestAndClosesAfterARefusal) {
  Socket s(server->port());
  ASSERT_TRUE(s.connected());
  s.Send("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
  EXPECT_TRUE(s.ReadOne().ends_with("got POST /a [x]"));
  // Two requests in one write: both answered, in order.
  s.Send("GET /b HTTP/1.1\r\n\r\nGET /c HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(s.ReadOne().ends_with("got GET /b []"));
  EXPECT_TRUE(s.ReadOne().ends_with("got GET /c []"));
  s.Send("GET nope HTTP/1.1\r\n\r\nGET /d HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusLine(s.ReadOne()), "HTTP/1.1 400 Bad Request");
  EXPECT_TRUE(s.ClosedByServer()) << "a refusal must end the connection, not read what follows";
  EXPECT_EQ(seen.load(), 3);
}

TEST_F(WebServerTest, ExpectContinueGetsItsInterimAnswer) {
  Socket s(server->port());
  s.Send("POST /e HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
  const std::string interim = s.ReadOne();  // no body: ends at its blank line
  EXPECT_EQ(StatusLine(interim), "HTTP/1.1 100 Continue");
  s.Send("abc");
  EXPECT_TRUE(s.ReadOne().ends_with("got POST /e [abc]"));
}

TEST(WebServer, RefusesAnAddressOrCertificateItCannotUse) {
  WebServerDef def;
  def.bindAddress = "not-an-address";
  WebServer server(def, [](const HttpRequest&) { return HttpResponse{}; });
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  EXPECT_NE(error.find("not-an-address"), std::string::npos) << error;

  test::TempDir dir;
  WebServerDef tls;
  tls.certFile = dir / "missing.pem";
  tls.keyFile = dir / "missing.key";
  WebServer secure(tls, [](const HttpRequest&) { return HttpResponse{}; });
  EXPECT_FALSE(secure.Start(&error));
  EXPECT_NE(error.find("missing.pem"), std::string::npos) << error;
}

// --- slots, deadlines and slow clients --------------------------------------------------------------

TEST(WebServerLimits, AWholeRequestMustArriveWithinItsDeadline) {
  WebServerDef def;
  def.requestSeconds = 0.4;
  def.slowSeconds = 10;  // only the deadline acts here
  std::atomic<int> seen{0};
  WebServer server(def, [&](const HttpRequest& r) {
    seen.fetch_add(1);
    return Echo(r);
  });
  ASSERT_TRUE(server.Start());
  Socket s(server.port());
  const std::string request = "POST /slow HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody";
  // One byte every 50 ms: each byte well within any idle time, the whole far past 0.4 s.
  bool cut = false;
  for (char c : request) {
    if (!s.Send(std::string_view(&c, 1))) {
      cut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(cut || s.ClosedByServer());
  EXPECT_EQ(seen.load(), 0);
}

TEST(WebServerLimits, WhenFullANewConnectionGets503AtOnce) {
  WebServerDef def;
  def.maxConnections = 3;
  def.slowSeconds = 30;
  def.requestSeconds = 30;
  WebServer server(def, Echo);
  ASSERT_TRUE(server.Start());
  std::vector<std::unique_ptr<Socket>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Socket>(server.port()));
    held.back()->Send("GET /held HTTP/1.1\r\n");  // never finished
  }
  // The three are accepted in order; the fourth finds no slot.
  ASSERT_TRUE(test::PollUntil([&] {
    Socket extra(server.port());
    return StatusLine(extra.ReadAll()) == "HTTP/1.1 503 Service Unavailable";
  }));
  // A slot that frees is used again.
  held.pop_back();
  ASSERT_TRUE(test::PollUntil(
      [&] { return StatusLine(Exchange(server.port(), "GET /again HTTP/1.1\r\n\r\n")) == "HTTP/1.1 200 OK"; }));
}

// Clients that trickle a request a byte each 50 ms, the way a slow-read attack does, until
// `stop` or the server closes them.
std::vector<std::thread> Trickle(uint16_t port, int clients, std::atomic<bool>& stop, const char* from = nullptr) {
  std::vector<std::thread> trickling;
  for (int i = 0; i < clients; ++i) {
    trickling.emplace_back([port, from, &stop] {
      Socket s(port, from);
      const std::string request = "POST /t HTTP/1.1\r\nX-Pad: " + std::string(400, 'p') + "\r\n\r\n";
      for (size_t k = 0; k < request.size() && !stop.load(); ++k) {
        if (!s.Send(std::string_view(&request[k], 1))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  return trickling;
}

TEST(WebServerLimits, SlowClientsNeverHoldEverySlot) {
  WebServerDef def;
  def.maxConnections = 8;
  def.slowSeconds = 0.2;  // at most 4 may be slow at once
  def.requestSeconds = 30;
  WebServer server(def, Echo);
  ASSERT_TRUE(server.Start());

  // Twelve clients trickle their requests.
  std::atomic<bool> stop{false};
  std::vector<std::thread> trickling = Trickle(server.port(), 12, stop);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the slow check of each
  // While they keep trickling, honest requests are answered.
  int answered = 0;
  for (int i = 0; i < 5; ++i) {
    if (StatusLine(Exchange(server.port(), "GET /honest HTTP/1.1\r\n\r\n")) == "HTTP/1.1 200 OK") ++answered;
  }
  stop = true;
  for (auto& t : trickling) t.join();
  EXPECT_EQ(answered, 5);
}

// One client address floods the server in one of three ways while an honest client on
// another address asks now and then: each honest request is answered, and the flood meets
// its address's limit.
TEST(WebServerLimits, OneAddressCannotTakeTheSlotsThatOthersNeed) {
  constexpr const char* kFlood = "127.0.0.1";
  constexpr const char* kHonest = "127.0.0.2";
  enum class Flood { Held, Fast, Trickling };
  for (const Flood flood : {Flood::Held, Flood::Fast, Flood::Trickling}) {
    SCOPED_TRACE(static_cast<int>(flood));
    WebServerDef def;
    def.maxConnections = 12;
    def.maxSlowConnections = 12;
    def.requestSeconds = 30;
    def.slowSeconds = flood == Flood::Trickling ? 0.2 : 30;
    def.maxConnectionsPerAddress = flood == Flood::Held ? 4 : 0;
    def.newConnectionsPerSecondPerAddress = flood == Flood::Fast ? 5 : 0;  // a bucket of 10
    def.maxSlowPerAddress = flood == Flood::Trickling ? 2 : 0;
    WebServer server(def, Echo);
    ASSERT_TRUE(server.Start());

    std::vector<std::unique_ptr<Socket>> held;
    int refused = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> trickling;
    if (flood == Flood::Held) {
      // More connections than the server has slots, each with a request never finished.
      for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<Socket>(server.port(), kFlood));
        held.back()->Send("GET /held HTTP/1.1\r\n");
      }
      // They are accepted in order: the first four hold their slots, the rest are refused.
      for (size_t i = 4; i < held.size(); ++i) {
        if (StatusLine(held[i]->ReadOne()) == "HTTP/1.1 503 Service Unavailable") ++refused;
      }
      EXPECT_EQ(refused, 16);
    } else if (flood == Flood::Fast) {
      // New connections as fast as the client can open them, each asking once.
      for (int i = 0; i < 40; ++i) {
        if (StatusLine(Exchange(server.port(), "GET /fast HTTP/1.1\r\n\r\n", kFlood)) ==
            "HTTP/1.1 503 Service Unavailable")
          ++refused;
      }
      EXPECT_GE(refused, 20);  // the bucket, and what refilled it in the meantime, got through
    } else {
      // Slots held by requests trickling a byte each 50 ms, as a slow-read attack does.
      trickling = Trickle(server.port(), 12, stop, kFlood);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the slow check of each
    }
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
      if (StatusLine(Exchange(server.port(), "GET /honest HTTP/1.1\r\n\r\n", kHonest)) == "HTTP/1.1 200 OK") ++answered;
    }
    EXPECT_EQ(answered, 5);
    stop = true;
    for (auto& t : trickling) t.join();
  }
}

// Clients that pipeline requests for a large answer and never read it, as a slow-read
// attack does: each connection has one answer on its way, they all share its bytes, and once
// the deadline cuts them off nothing of theirs is held.
TEST(WebServerLimits, SlowReadersHoldOneSharedAnswerEachAndNothingOnceCutOff) {
  auto picture = std::make_shared<const std::string>(1600 * 1024, 'j');
  WebServerDef def;
  def.requestSeconds = 1;
  def.slowSeconds = 30;
  WebServer server(def, [&](const HttpRequest&) {
    HttpResponse r;
    r.sharedBody = picture;
    return r;
  });
  ASSERT_TRUE(server.Start());
  std::string pipelined;
  for (int i = 0; i < 50; ++i) pipelined += "GET /avatar.jpg HTTP/1.1\r\n\r\n";
  std::vector<std::unique_ptr<Socket>> readers;
  for (int i = 0; i < 10; ++i) {
    readers.push_back(std::make_unique<Socket>(server.port()));
    ASSERT_TRUE(readers.back()->Send(pipelined));
  }
  // Every connection ends up stuck on one answer (once the socket buffers are full).
  ASSERT_TRUE(test::PollUntil([&] {
    const WebServer::Stats stuck = server.stats();
    return stuck.answersWriting == 10 && stuck.bytesWriting == 10 * picture->size();
  }));
  // Never more than one answer each, whatever they pipelined.
  for (int i = 0; i < 20; ++i) {
    EXPECT_LE(server.stats().answersWriting, 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The clients stay but never read: the deadline cuts them off and frees what they held.
  ASSERT_TRUE(test::PollUntil([&] { return server.stats().connections == 0; }));
  EXPECT_EQ(server.stats().answersWriting, 0u);
  EXPECT_EQ(server.stats().bytesWriting, 0u);
  EXPECT_EQ(picture.use_count(), 1);
}

// Behind a trusted proxy the forwarded address is the client's, and the proxy's own
// connections are not held to one address's limits; anyone else's "X-Forwarded-For" counts
// for nothing.
TEST(WebServerLimits, ATrustedProxyForwardsTheClientsAddress) {
  WebServerDef def;
  def.maxConnectionsPerAddress = 2;
  def.trustedProxies = {"127.0.0.1"};
  def.requestSeconds = 30;
  def.slowSeconds = 30;
  WebServer server(def, [](const HttpRequest& r) {
    HttpResponse response;
    response.body = r.peer;
    return response;
  });
  ASSERT_TRUE(server.Start());
  auto bodyOf = [](const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); };
  const std::string forwarded = "GET / HTTP/1.1\r\nX-Forwarded-For: 198.51.100.7, 203.0.113.9, 127.0.0.1\r\n\r\n";

  std::vector<std::unique_ptr<Socket>> proxyConnections;
  for (int i = 0; i < 5; ++i) proxyConnections.push_back(std::make_unique<Socket>(server.port(), "127.0.0.1"));
  for (auto& s : proxyConnections) {
    ASSERT_TRUE(s->Send(forwarded));
    EXPECT_EQ(bodyOf(s->ReadOne()), "203.0.113.9");
  }
  EXPECT_EQ(bodyOf(Exchange(server.port(), "GET / HTTP/1.1\r\nX-Forwarded-For: garbage\r\n\r\n", "127.0.0.1")),
            "127.0.0.1");
  EXPECT_EQ(bodyOf(Exchange(server.port(), forwarded, "127.0.0.2")), "127.0.0.2");

  EXPECT_EQ(AddressGroup("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressGroup("::ffff:192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(AddressGroup("not an address"), "");
}

// --- TLS -----------------------------------------------------------------------------------------

// A self-signed certificate for "localhost" and its key, written as PEM files.
void MakeCertificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_EC_gen("P-256");
  ASSERT_NE(pkey, nullptr);
  X509* x509 = X509_new();
  X509_set_version(x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  X509_gmtime_adj(X509_getm_notBefore(x509), -60);
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_set_pubkey(x509, pkey);
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(x509, name);
  ASSERT_GT(X509_sign(x509, pkey, EVP_sha256()), 0);
  FILE* c = std::fopen(cert.c_str(), "w");
  PEM_write_X509(c, x509);
  std::fclose(c);
  FILE* k = std::fopen(key.c_str(), "w");
  PEM_write_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  X509_free(x509);
  EVP_PKEY_free(pkey);
}

TEST(WebServerTls, ServesOverTlsWithItsCertificateAndNotInPlainText) {
  test::TempDir dir;
  MakeCertificate(dir / "cert.pem", dir / "key.pem");
  WebServerDef def;
  def.certFile = dir / "cert.pem";
  def.keyFile = dir / "key.pem";
  WebServer server(def, Echo);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  ASSERT_TRUE(server.tls());

  namespace asio = boost::asio;
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.load_verify_file((dir / "cert.pem").string());
  context.set_verify_mode(asio::ssl::verify_peer);
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
  SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
  stream.set_verify_callback(asio::ssl::host_name_verification("localhost"));
  stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), server.port()});
  stream.handshake(asio::ssl::stream_base::client);  // throws when the certificate does not verify
  const std::string request = "POST /secure HTTP/1.1\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi";
  asio::write(stream, asio::buffer(request));
  std::string reply;
  boost::system::error_code ec;
  char buffer[1024];
  for (size_t n; (n = stream.read_some(asio::buffer(buffer), ec)) > 0 || !ec;) reply.append(buffer, n);
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.ends_with("got POST /secure [hi]")) << reply;

  // Plain HTTP on the TLS port gets no HTTP answer.
  const std::string plain = Exchange(server.port(), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(plain.starts_with("HTTP/1.1")) << plain;
}

TEST(DecodeForm, ReadsWhatBrowsersSend) {
  auto fields = DecodeForm("name=Big+Win&add=45000&x=a%2Bb%26c%3D&empty=&flag&&=v");
  ASSERT_TRUE(fields);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"name", "Big Win"}, {"add", "45000"}, {"x", "a+b&c="}, {"empty", ""}, {"flag", ""}, {"", "v"}};
  EXPECT_EQ(*fields, expected);
  EXPECT_FALSE(DecodeForm("a=%2"));
  EXPECT_FALSE(DecodeForm("a=%zz"));
  EXPECT_TRUE(DecodeForm("")->empty());
}

}  // namespace
}  // namespace slots
