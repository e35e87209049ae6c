// The web game's files beside the game's paths (slots-server --web): what is served, how, and
// what is passed on.
#include "server/site_files.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace slots {
namespace {

// Opens a small site in a temporary folder and hands SiteFiles requests directly, with no socket
// between. Serve returns a response for a file it holds and an empty optional for what is passed
// on. The fixture writes a fresh folder for each of its tests, Get builds the request, Header
// reads the answer, and Gunzip undoes the compression so that bodies can be compared byte for
// byte.
std::string Gunzip(const std::string& gz) {
  z_stream z{};
  // Window bits 15 plus 16 make zlib accept only a gzip wrapper, so a bare zlib stream fails too.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Everything is inflated in one call, so a body over the 1 MiB buffer also ends without
  // Z_STREAM_END and is reported as not gzip.
  const int result = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string("(not gzip)");
}

HttpRequest Get(std::string path, std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpRequest r;
  r.method = "GET";
  r.path = std::move(path);
  r.headers = std::move(headers);
  return r;
}

std::string Header(const HttpResponse& r, std::string_view name) {
  // Names are matched case and all; a missing header and an empty one both give "".
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

class SiteFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "assets/sounds");
    test::WriteFile(dir / "index.html", "<!doctype html><title>game</title>");
    test::WriteFile(dir / "slots.js", std::string(20000, 'a'));
    test::WriteFile(dir / "assets/sounds/click.ogg", "OggS....");
    test::WriteFile(outside / "secret.txt", "not for the page");
    std::string error;
    site = SiteFiles::Open(dir.path(), &error);
    // A fatal failure here keeps the test body from running with a null site.
    ASSERT_TRUE(site) << error;
  }
  test::TempDir outside;
  test::TempDir dir;
  // Declared last, so it is destroyed before the folders it was opened on.
  std::unique_ptr<SiteFiles> site;
};

TEST_F(SiteFilesTest, ServesItsFilesWithTheirTypesAndTheIndexAtTheRoot) {
  struct Case {
    std::string path, type, body;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "<!doctype html><title>game</title>"},
      {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>game</title>"},
      {"/slots.js", "text/javascript; charset=utf-8", std::string(20000, 'a')},
      {"/assets/sounds/click.ogg", "audio/ogg", "OggS...."},
  };
  for (const Case& c : cases) {
    std::optional<HttpResponse> r = site->Serve(Get(c.path));
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->contentType, c.type) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
    // no-cache lets a browser keep the file but makes it ask again each time, which is what the
    // ETag is for.
    EXPECT_EQ(Header(*r, "Cache-Control"), "no-cache");
    EXPECT_FALSE(Header(*r, "ETag").empty());
  }
  EXPECT_EQ(SiteFiles::TypeOf("slots.wasm"), "application/wasm");
}

TEST_F(SiteFilesTest, GzipsWhatShrinksForABrowserThatTakesItAndAnswers304ToItsOwnEtag) {
  std::optional<HttpResponse> gz = site->Serve(Get("/slots.js", {{"Accept-Encoding", "gzip, deflate, br"}}));
  ASSERT_TRUE(gz);
  EXPECT_EQ(Header(*gz, "Content-Encoding"), "gzip");
  EXPECT_EQ(Header(*gz, "Vary"), "Accept-Encoding");
  EXPECT_LT(gz->body.size(), 1000u);
  EXPECT_EQ(Gunzip(gz->body), std::string(20000, 'a'));
  // Sounds are compressed already: sent as they are.
  std::optional<HttpResponse> ogg = site->Serve(Get("/assets/sounds/click.ogg", {{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(Header(*ogg, "Content-Encoding"), "");

  // The tag comes from the gzip answer, yet this request accepts no gzip: it must still match.
  std::optional<HttpResponse> again = site->Serve(Get("/slots.js", {{"If-None-Match", Header(*gz, "ETag")}}));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  std::optional<HttpResponse> stale = site->Serve(Get("/slots.js", {{"If-None-Match", "\"0000\""}}));
  EXPECT_EQ(stale->status, 200);
}

TEST_F(SiteFilesTest, PassesOnWhatItDoesNotHoldAndNeverLeavesItsFolder) {
  const std::string up = "/../" + outside.path().filename().string() + "/secret.txt";
  // "/assets/../index.html" is refused although it would resolve to a file inside the folder. The
  // c_str() gives the braced list a single element type.
  for (std::string path : {"/jackpot", "/nothing.js", up.c_str(), "/assets/../index.html", "/%2e%2e/secret.txt",
                           "/assets/sounds/", "/index.html/"})
    EXPECT_FALSE(site->Serve(Get(path))) << path;
  HttpRequest post = Get("/index.html");
  post.method = "POST";
  EXPECT_FALSE(site->Serve(post));
  HttpRequest head = Get("/slots.js");
  head.method = "HEAD";
  std::optional<HttpResponse> r = site->Serve(head);
  // HEAD is answered, unlike POST, but without the body.
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->body.empty());
}

TEST(SiteFiles, AFolderWithoutAPageIsRefused) {
  test::TempDir dir;
  test::WriteFile(dir / "slots.js", "x");
  std::string error;
  EXPECT_FALSE(SiteFiles::Open(dir.path(), &error));
  EXPECT_NE(error.find("index.html"), std::string::npos);
}

}  // namespace
}  // namespace slots
