/*
 * Checks WebRequest and EncodeForm from both ends: the exact bytes a loopback server receives, and
 * what the caller reads back. A request is started by a static call that returns a shared pointer
 * while the transfer may still be running. The test then polls isDone through WaitDone before it
 * judges error, responseCode, text, bytes or picture. Tests on the Http fixture set the server's
 * behaviour first, with Reply or NeverAnswer, and then start the request. GetFile gives the same
 * interface over files on disk.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::LoopbackServer;
using test::PollUntil;

// ASSERT_TRUE returns from this helper only, not from the calling test. After a timeout the test
// carries on, and its own checks run against an unfinished request.
void WaitDone(const std::shared_ptr<WebRequest>& r) {
  ASSERT_TRUE(PollUntil([&] { return r->isDone(); })) << "request never finished";
}

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string AsText(std::span<const uint8_t> b) { return {b.begin(), b.end()}; }

TEST(EncodeForm, EncodesLikeABrowser) {
  struct Case {
    WebRequest::Fields fields;
    std::string expected;
  };
  // Letters, digits and * - . _ stay as they are, a space becomes +, and other bytes become % and
  // two upper-case hex digits. Encoding goes byte by byte, so the two UTF-8 bytes C3 AB give
  // %C3%AB. Note that ~ is escaped here, unlike in ordinary URL encoding. Empty names and values
  // keep their = sign.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"name", "Game"}, {"add", "45000"}, {"isJackpot", "False"}}, "name=Game&add=45000&isJackpot=False"},
      {{{"name", "Big Win"}}, "name=Big+Win"},
      {{{"a", ""}, {"", "b"}}, "a=&=b"},
      {{{"kept", "AZaz09*-._"}}, "kept=AZaz09*-._"},
      {{{"x", "+&=/?%#~!'()\""}}, "x=%2B%26%3D%2F%3F%25%23%7E%21%27%28%29%22"},
      {{{"name", "Zo\xC3\xAB"}}, "name=Zo%C3%AB"},
      {{{"line", "a\r\nb"}}, "line=a%0D%0Ab"},
      {{{"k y", "v"}}, "k+y=v"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeForm(c.fields), c.expected);
}

// The test framework builds a new fixture for each test, so every test has its own server and
// request counts start at zero.
class Http : public testing::Test {
 protected:
  LoopbackServer server;
};

TEST_F(Http, FormPostReachesServerAsEncoded) {
  server.Reply(200, "5045000");
  auto r = WebRequest::PostForm(server.Url("/SLOTs/PHP/jackpot.php"),
                                {{"name", "Game 2"}, {"add", "45000"}, {"isJackpot", "False"}, {"x", "a+b&c"}});
  WaitDone(r);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->text(), "5045000");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& q = requests[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.target, "/SLOTs/PHP/jackpot.php");
  EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded");
  // The + and & inside the value must be escaped: a bare + would be read as a space, and a bare &
  // would start a new field.
  const std::string body = "name=Game+2&add=45000&isJackpot=False&x=a%2Bb%26c";
  EXPECT_EQ(q.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(q.body, body);
  // Nothing after the body, nothing between headers and body.
  EXPECT_TRUE(q.raw.ends_with("\r\n\r\n" + body)) << q.raw;
}

TEST_F(Http, MultipartPostReachesServerAsEncoded) {
  server.Reply(200, "Done");
  // Bytes that a careless encoder would mangle: NUL, CR LF, dashes.
  const std::string picture("\xFF\xD8\x00\r\n--\r\n\x01\xFF\xD9", 12);
  WebRequest::FilePart file{"fileUpload", "0123abcd.jpg", "application/octet-stream", Bytes(picture)};
  auto r = WebRequest::PostMultipart(server.Url("/SLOTs/PHP/uploadPNG.php"),
                                     {{"game", "Game"}, {"device", "0123abcd"}, {"say \"hi\"", "line\r\nbreak"}}, file);
  WaitDone(r);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->text(), "Done");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& q = requests[0];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.target, "/SLOTs/PHP/uploadPNG.php");
  const std::string type = q.header("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  // This must be an ASSERT, because substr below throws when the header is shorter than the
  // prefix.
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string b = type.substr(prefix.size());
  ASSERT_GE(b.size(), 20u);
  // A boundary that also occurred in the file's bytes could end the part early.
  EXPECT_EQ(picture.find(b), std::string::npos);

  // The expected body is built around the boundary the request chose, so the test does not depend
  // on its value. Quotes in a field name become %22, while the line break in a field value is sent
  // unchanged. Only the last boundary has the closing dashes.
  const std::string expected = "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"game\"\r\n\r\n"
                               "Game\r\n" +
                               "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"device\"\r\n\r\n"
                               "0123abcd\r\n" +
                               "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"say %22hi%22\"\r\n\r\n"
                               "line\r\nbreak\r\n" +
                               "--" + b + "\r\n" +
                               "Content-Disposition: form-data; name=\"fileUpload\"; filename=\"0123abcd.jpg\"\r\n"
                               "Content-Type: application/octet-stream\r\n\r\n" +
                               picture + "\r\n" + "--" + b + "--\r\n";
  EXPECT_EQ(q.body, expected);
  EXPECT_EQ(q.header("Content-Length"), std::to_string(expected.size()));
  EXPECT_TRUE(q.raw.ends_with("\r\n\r\n" + expected));
}

TEST_F(Http, GetReturnsTheBytesAndDecodesPictures) {
  const std::string binary("a\0b\xFF", 4);
  server.Reply(200, binary, "application/octet-stream");
  auto r = WebRequest::Get(server.Url("/SLOTs/PHP/avatars/Game/x.jpg"));
  WaitDone(r);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(AsText(r->bytes()), binary);
  // The text is the raw body: the NUL does not cut it, and the FF byte, which is not valid UTF-8,
  // is not replaced.
  EXPECT_EQ(r->text(), binary);
  EXPECT_FALSE(r->picture().ok());  // not a picture: an error, not a crash
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, "/SLOTs/PHP/avatars/Game/x.jpg");

  Picture p(3, 2);
  // At four bytes a pixel, 3 by 2 gives 24 different values from 0 to 230. None wraps, so swapped
  // channels or rows would show.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 10);
  const std::vector<uint8_t> png = EncodePng(p);
  server.Reply(200, AsText(png), "image/png");
  auto pic = WebRequest::Get(server.Url("/a.png"));
  WaitDone(pic);
  PictureResult decoded = pic->picture();
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.picture.pixels, p.pixels);
}

TEST_F(Http, ErrorStatusIsAnError) {
  for (int status : {400, 404, 500, 503}) {
    server.Reply(status, "<html>went wrong</html>");
    auto r = WebRequest::PostForm(server.Url("/x"), {{"a", "1"}});
    WaitDone(r);
    EXPECT_NE(r->error().find(std::to_string(status)), std::string::npos) << r->error();
    EXPECT_EQ(r->responseCode(), status);
    // The server did send a body, but a failed request withholds it, so an error page cannot be
    // taken for a result. The status code stays readable.
    EXPECT_EQ(r->text(), "");  // failure: no text
    EXPECT_TRUE(r->bytes().empty());
    EXPECT_FALSE(r->picture().ok());
  }
  // An empty body alone is no failure: 204 counts as success.
  server.Reply(204, "");
  auto ok = WebRequest::Get(server.Url("/empty"));
  WaitDone(ok);
  EXPECT_EQ(ok->error(), "");
  EXPECT_EQ(ok->responseCode(), 204);
}

TEST(HttpFailures, RefusedConnectionIsAnError) {
  test::RefusingPort closed;
  auto r = WebRequest::Get("http://127.0.0.1:" + std::to_string(closed.port()) + "/");
  WaitDone(r);
  EXPECT_FALSE(r->error().empty());
  EXPECT_EQ(r->text(), "");
  // No HTTP response arrived, so there is no status to report and the code stays 0.
  EXPECT_EQ(r->responseCode(), 0);
}

TEST(HttpFailures, OnlyWebAddressesAreFetched) {
  // Even a malformed or empty address gives a request object that finishes with an error. Local
  // files are read through GetFile, not Get.
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url", ""}) {
    auto r = WebRequest::Get(url);
    WaitDone(r);
    EXPECT_FALSE(r->error().empty()) << url;
    EXPECT_EQ(r->text(), "") << url;
  }
}

TEST_F(Http, ServerThatNeverAnswersDoesNotBlock) {
  server.NeverAnswer();
  auto r = WebRequest::PostForm(server.Url("/SLOTs/PHP/jackpot.php"), {{"name", "Game"}});
  // The whole request has reached the server; the reply never comes.
  ASSERT_TRUE(PollUntil([&] { return server.requestCount() == 1; }));
  // Reading the state while the transfer runs must neither wait nor show a partial result.
  for (int poll = 0; poll < 200; ++poll) {
    ASSERT_FALSE(r->isDone()) << "at poll " << poll;
    EXPECT_EQ(r->text(), "");
    EXPECT_EQ(r->error(), "");
  }
  r->Abort();
  WaitDone(r);
  EXPECT_NE(r->error().find("aborted"), std::string::npos) << r->error();

  // Dropping a running request is fine too; the server's destructor then ends cleanly.
  auto dropped = WebRequest::Get(server.Url("/again"));
  // The count includes the aborted request, hence 2. Waiting for it makes sure the transfer is
  // really under way when its last pointer here is dropped.
  ASSERT_TRUE(PollUntil([&] { return server.requestCount() == 2; }));
  EXPECT_FALSE(dropped->isDone());
  dropped.reset();
}

TEST_F(Http, ManyRequestsInFlightAllFinish) {
  server.Reply(200, "ok");
  std::vector<std::shared_ptr<WebRequest>> requests;
  // All 24 are started before the first wait, so they overlap.
  for (int i = 0; i < 24; ++i) requests.push_back(WebRequest::Get(server.Url("/n/" + std::to_string(i))));
  for (auto& r : requests) {
    WaitDone(r);
    EXPECT_EQ(r->text(), "ok");
  }
  EXPECT_EQ(server.requestCount(), 24u);
}

// At exit the worker aborts a transfer that a hung server would keep open forever, so the
// program ends (with its own exit code) instead of hanging or crashing.
TEST(HttpShutdown, ProgramWithHungTransferExitsCleanly) {
  // The threadsafe style starts the test program afresh for the child, instead of forking a
  // process whose threads would not be copied.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Code 3 means the request never reached the server, and 4 that it finished although no reply
  // was due. Both use _Exit to skip shutdown, while std::exit runs the exit handlers and static
  // destructors being tested.
  EXPECT_EXIT(
      {
        // Kept in globals on purpose: neither is destroyed before the worker.
        static LoopbackServer* hung = new LoopbackServer;
        hung->NeverAnswer();
        static auto* request = new std::shared_ptr<WebRequest>(WebRequest::Get(hung->Url("/hang")));
        if (!PollUntil([] { return hung->requestCount() == 1; })) std::_Exit(3);
        if ((*request)->isDone()) std::_Exit(4);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(GetFile, ReadsPathsAndFileUrls) {
  test::TempDir dir;
  const std::string content("line 1\n\0bin\xFF", 12);
  { std::ofstream(dir / "a b.txt", std::ios::binary) << content; }
  const std::string path = (dir / "a b.txt").string();
  std::string escaped;
  for (char c : path) escaped += (c == ' ') ? std::string("%20") : std::string(1, c);

  // A plain path, an empty host, localhost and an upper-case scheme must all reach the same file.
  // The last form leaves the space unescaped.
  for (const std::string& target : {path, "file://" + escaped, "file://localhost" + escaped, "FILE://" + path}) {
    auto r = WebRequest::GetFile(target);
    WaitDone(r);
    EXPECT_EQ(r->error(), "") << target;
    EXPECT_EQ(r->text(), content) << target;
  }
  // The second target names a file that exists, so it is the foreign host that must make it fail.
  for (const std::string& target : {(dir / "missing").string(), "file://elsewhere" + path, std::string("file://")}) {
    auto r = WebRequest::GetFile(target);
    WaitDone(r);
    EXPECT_FALSE(r->error().empty()) << target;
    EXPECT_EQ(r->text(), "") << target;
  }
}

TEST(GetFile, DecodesPictureFiles) {
  test::TempDir dir;
  Picture p(2, 2);
  p.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_TRUE(SavePicture(dir / "p.png", p));
  auto r = WebRequest::GetFile((dir / "p.png").string());
  WaitDone(r);
  PictureResult decoded = r->picture();
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.picture.pixels, p.pixels);
}

}  // namespace
}  // namespace slots
