/*
 * Starts a real server for the socket tests and talks to it over loopback, so they cover parsing,
 * size limits, status lines and the end of the reply. The fixture's handler records the request it
 * gets and echoes method, path and body, which tells a request that reached the handler from one
 * refused before it. The form decoder is checked by direct calls, without a server.
 */
#include "online/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slots {
namespace {

// Sends raw bytes and reads the reply until the server closes the connection.
std::string Exchange(uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "connect failed";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  // Zero means the server closed and a negative value an error; both end the loop and keep what
  // was read. No timeout is set, so a connection left open would block the test here.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return reply;
}

// Without a line break find gives npos and substr returns the whole text, so "connect failed"
// shows up in the failed comparison.
std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

class WebServerTest : public testing::Test {
 protected:
  void SetUp() override {
    WebServerDef def;
    // Small limits that the refusal cases can pass cheaply: a 2000-byte header against 1024, a
    // declared body of 65 against 64.
    def.maxHeaderBytes = 1024;
    def.maxBodyBytes = 64;
    server = std::make_unique<WebServer>(def, [this](const HttpRequest& r) {
      seen.push_back(r);
      HttpResponse response;
      response.body = "got " + r.method + " " + r.path + " [" + r.body + "]";
      return response;
    });
    ASSERT_TRUE(server->Start());
  }

  std::vector<HttpRequest> seen;  // written by the server thread, read after a reply came
  // Declared after seen and so destroyed before it, because the handler writes to seen through
  // this.
  std::unique_ptr<WebServer> server;
};

TEST_F(WebServerTest, AnswersAWellFormedRequest) {
  const std::string reply =
      Exchange(server->port(), "POST /a/b?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-Y:  z \r\n\r\nhello");
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.ends_with("\r\n\r\ngot POST /a/b [hello]")) << reply;
  // "got POST /a/b [hello]" is 3+1+4+1+4+1+7 = 21 bytes.
  EXPECT_NE(reply.find("Content-Length: 21\r\n"), std::string::npos) << reply;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "x=1");
  // The name was sent as X-Y and the value with spaces around it: lookup ignores case and the
  // value comes trimmed.
  EXPECT_EQ(seen[0].header("x-y"), "z");
}

TEST_F(WebServerTest, RefusesBrokenOrOversizedRequests) {
  struct Case {
    std::string request;
    std::string status;
  };
  // The request declaring 65 bytes sends no body, so the declared length alone must cause the 413.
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
  for (const Case& c : cases) EXPECT_EQ(StatusLine(Exchange(server->port(), c.request)), c.status) << c.request;
  EXPECT_TRUE(seen.empty());
}

TEST_F(WebServerTest, HeadGetsNoBody) {
  const std::string reply = Exchange(server->port(), "HEAD /x HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  // The handler still returns a body for HEAD; the reply has to stop at the blank line after the
  // headers.
  EXPECT_TRUE(reply.ends_with("\r\n\r\n")) << reply;
}

TEST(WebServer, RefusesAnAddressItCannotUse) {
  WebServerDef def;
  def.bindAddress = "not-an-address";
  WebServer server(def, [](const HttpRequest&) { return HttpResponse{}; });
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  EXPECT_NE(error.find("not-an-address"), std::string::npos) << error;
}

TEST(DecodeForm, ReadsWhatBrowsersSend) {
  // Escapes are decoded after splitting, so %26 and %3D end up inside x instead of separating
  // fields. The empty piece in && is dropped, while =v keeps its empty name.
  auto fields = DecodeForm("name=Big+Win&add=45000&x=a%2Bb%26c%3D&empty=&flag&&=v");
  ASSERT_TRUE(fields);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"name", "Big Win"}, {"add", "45000"}, {"x", "a+b&c="}, {"empty", ""}, {"flag", ""}, {"", "v"}};
  EXPECT_EQ(*fields, expected);
  // A cut-off or non-hex escape fails the whole decode, whereas empty input succeeds with no
  // fields.
  EXPECT_FALSE(DecodeForm("a=%2"));
  EXPECT_FALSE(DecodeForm("a=%zz"));
  EXPECT_TRUE(DecodeForm("")->empty());
}

}  // namespace
}  // namespace slots
