// What keeps a hostile or silent server from using up the client: time-outs, caps per kind,
// reply size limits, no redirects. Every server here is a LoopbackServer started by the test.
#include <dirent.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/settings.h"
#include "support/loopback_server.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::LoopbackServer;
using test::PollUntil;

void WaitDone(const std::shared_ptr<WebRequest>& r) {
  ASSERT_TRUE(PollUntil([&] { return r->isDone(); })) << "request never finished";
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

WebLimits Kind(const char* kind, int maxInFlight) {
  WebLimits limits;
  limits.kind = kind;
  limits.maxInFlight = maxInFlight;
  return limits;
}

TEST(HttpLimits, AServerThatNeverAnswersIsGivenUpAfterTheTransferTimeOut) {
  LoopbackServer server;
  server.NeverAnswer();
  WebLimits limits = Kind("timed", 1);
  limits.transferSeconds = 0.3;
  auto r = WebRequest::PostForm(server.Url("/SLOTs/PHP/jackpot.php"), {{"name", "Game"}}, limits);
  WaitDone(r);
  EXPECT_NE(r->error().find("imeout"), std::string::npos) << r->error();
  EXPECT_EQ(r->text(), "");
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(WebRequest::InFlight("timed"), 0);  // its place is free again
}

TEST(HttpLimits, TimeOutsComeFromTheStoreWithinBounds) {
  test::TempDir dir;
  struct Case {
    const char* what;
    int32_t connect, transfer;  // stored; 0: absent
    double wantConnect, wantTransfer;
  };
  const Case cases[] = {
      {"absent", 0, 0, 10, 30},          {"set", 3, 45, 3, 45},        {"largest", 600, 600, 600, 600},
      {"too long", 601, 100000, 10, 30}, {"negative", -5, -1, 10, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings store(dir / "settings.json");
    if (c.connect != 0) store.SetInt(WebRequest::kConnectSecondsKey, c.connect);
    if (c.transfer != 0) store.SetInt(WebRequest::kTransferSecondsKey, c.transfer);
    const WebLimits limits = WebRequest::WithStoredTimeouts(Kind("x", 2), store);
    EXPECT_EQ(limits.connectSeconds, c.wantConnect);
    EXPECT_EQ(limits.transferSeconds, c.wantTransfer);
    EXPECT_EQ(limits.kind, "x");
    EXPECT_EQ(limits.maxInFlight, 2);
  }
}

// A kind that is full drops the new request at once; other kinds go on; a place that frees
// up can be taken again.
TEST(HttpLimits, EachKindHasItsOwnCapOfRequestsInFlight) {
  LoopbackServer server;
  server.NeverAnswer();
  std::vector<std::shared_ptr<WebRequest>> held;
  for (int i = 0; i < 3; ++i) held.push_back(WebRequest::Get(server.Url("/a"), Kind("capped", 3)));
  EXPECT_EQ(WebRequest::InFlight("capped"), 3);
  EXPECT_FALSE(WebRequest::HasRoom("capped", 3));

  auto dropped = WebRequest::Get(server.Url("/a"), Kind("capped", 3));
  EXPECT_TRUE(dropped->isDone());  // at once, nothing sent
  EXPECT_NE(dropped->error().find("too many capped requests in flight"), std::string::npos) << dropped->error();

  auto other = WebRequest::Get(server.Url("/b"), Kind("other kind", 1));
  ASSERT_TRUE(PollUntil([&] { return server.requestCount() == 4; }));
  for (const auto& r : held) EXPECT_FALSE(r->isDone());
  EXPECT_FALSE(other->isDone());

  held[0]->Abort();
  WaitDone(held[0]);
  EXPECT_EQ(WebRequest::InFlight("capped"), 2);
  auto again = WebRequest::Get(server.Url("/a"), Kind("capped", 3));
  EXPECT_FALSE(again->isDone());
  ASSERT_TRUE(PollUntil([&] { return server.requestCount() == 5; }));
  held.clear();
  again.reset();
  other.reset();
  ASSERT_TRUE(PollUntil([] { return WebRequest::InFlight("capped") == 0 && WebRequest::InFlight("other kind") == 0; }));
}

// Hundreds of requests to a server that never answers hold no more descriptors than their
// cap allows.
TEST(HttpLimits, ASilentServerCannotUseUpDescriptors) {
  LoopbackServer server;
  server.NeverAnswer();
  const int before = OpenDescriptors();
  std::vector<std::shared_ptr<WebRequest>> requests;
  int dropped = 0;
  int most = 0;
  for (int i = 0; i < 300; ++i) {
    requests.push_back(WebRequest::PostForm(server.Url("/SLOTs/PHP/jackpot.php"), {{"add", "1"}}, Kind("silent", 4)));
    dropped += requests.back()->isDone();
    if (i == 3) {
      ASSERT_TRUE(PollUntil([&] { return server.requestCount() == 4; }));
    }
    most = std::max(most, OpenDescriptors());
  }
  EXPECT_EQ(dropped, 296);
  EXPECT_EQ(server.requestCount(), 4u);
  // The four connections, both of their ends (the server runs in this process), and the
  // worker's own few (its wake-up pipe), no more.
  EXPECT_LE(most - before, 2 * 4 + 4) << "descriptors before " << before << ", at most " << most;
  RecordProperty("descriptors_added", most - before);
  requests.clear();
  ASSERT_TRUE(PollUntil([] { return WebRequest::InFlight("silent") == 0; }));
}

TEST(HttpLimits, ARepliesLongerThanItsUseAllowsFails) {
  LoopbackServer server;
  struct Case {
    const char* what;
    size_t bodyBytes;
    bool omitLength;
    bool ok;
  };
  const Case cases[] = {
      {"at the limit", 1000, false, true},
      {"one byte over", 1001, false, false},
      {"far over, declared", 8u << 20, false, false},
      {"far over, not declared", 8u << 20, true, false},
      {"at the limit, not declared", 1000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedReply reply;
    reply.body = std::string(c.bodyBytes, '7');
    reply.omitLength = c.omitLength;
    server.SetReply(reply);
    WebLimits limits = Kind("sized", 1);
    limits.maxReplyBytes = 1000;
    auto r = WebRequest::Get(server.Url("/big"), limits);
    WaitDone(r);
    if (c.ok) {
      EXPECT_EQ(r->error(), "");
      EXPECT_EQ(r->text().size(), c.bodyBytes);
    } else {
      EXPECT_NE(r->error().find("larger than the limit of 1000 bytes"), std::string::npos) << r->error();
      EXPECT_EQ(r->text(), "");
    }
  }
}

TEST(HttpLimits, RedirectsAreNotFollowed) {
  LoopbackServer server;
  test::ScriptedReply reply;
  reply.status = 302;
  reply.body = "moved";
  reply.headers = {{"Location", server.Url("/elsewhere")}};
  server.SetReply(reply);
  auto r = WebRequest::PostForm(server.Url("/SLOTs/PHP/jackpot.php"), {{"name", "Game"}}, Kind("redirected", 1));
  WaitDone(r);
  EXPECT_NE(r->error().find("302"), std::string::npos) << r->error();
  EXPECT_EQ(r->text(), "");
  EXPECT_EQ(r->responseCode(), 302);
  // Give a follow-up the time it would take, then check that none came.
  auto probe = WebRequest::Get(server.Url("/probe"));
  WaitDone(probe);
  ASSERT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(server.requests()[1].target, "/probe");
}

}  // namespace
}  // namespace slots
