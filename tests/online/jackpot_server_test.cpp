/*
 * Runs a real jackpot server on loopback, backed by a database file in a temporary folder, and
 * checks it through the HTTP form a game would post. Each fixture test starts its own server,
 * sends fields, waits for the reply and compares the plain-text amount with a seed of 5,000,000
 * plus what was added. Amounts are read back through the same form, so a check after a refused
 * request also shows that nothing was stored. The last test opens the store directly, without a
 * server.
 */
#include "online/jackpot_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/http.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

class JackpotServerTest : public testing::Test {
 protected:
  void SetUp() override { StartServer(); }

  // Also called in the middle of a test to restart: the path under dir stays the same, so the
  // second server opens the file the first one left.
  void StartServer() {
    JackpotServerDef def;
    def.database = dir / "jackpot.db";
    def.seed = 5'000'000;
    server = std::make_unique<JackpotServer>(def);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    // No port is set in the definition, so Url() has to ask the running server for it on every
    // call.
    ASSERT_NE(server->port(), 0);
  }

  std::string Url(std::string_view path = kJackpotPath) const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + std::string(path);
  }

  // Hands the same request back so that checks can be chained. It uses EXPECT because gtest's
  // ASSERT macros only compile in functions returning void.
  static std::shared_ptr<WebRequest> Wait(std::shared_ptr<WebRequest> r) {
    EXPECT_TRUE(test::PollUntil([&] { return r->isDone(); })) << "request never finished";
    return r;
  }

  // The game's form: "name", "add", "isJackpot", in this order.
  std::shared_ptr<WebRequest> Send(std::string_view machine, std::string_view add, std::string_view isJackpot) {
    return Wait(WebRequest::PostForm(
        Url(), {{"name", std::string(machine)}, {"add", std::string(add)}, {"isJackpot", std::string(isJackpot)}}));
  }

  // Reading is a contribution of 0 without a claim; a machine not seen before answers with the
  // seed.
  std::string Amount(std::string_view machine) {
    auto r = Send(machine, "0", "False");
    EXPECT_EQ(r->error(), "");
    return r->text();
  }

  // Declared before server, so it is destroyed after it and the folder outlives the open database.
  test::TempDir dir;
  std::unique_ptr<JackpotServer> server;
};

TEST_F(JackpotServerTest, ContributionsAddUpFromTheSeed) {
  EXPECT_EQ(Amount("Game"), "5000000");
  auto r = Send("Game", "45000", "False");
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->text(), "5045000");
  EXPECT_EQ(Send("Game", "45000", "False")->text(), "5090000");
  EXPECT_EQ(Amount("Game"), "5090000");
}

TEST_F(JackpotServerTest, ClaimPaysTheWholeAmountAndResetsToTheSeed) {
  EXPECT_EQ(Send("Game2", "1250000", "False")->text(), "6250000");
  auto claim = Send("Game2", "0", "True");
  EXPECT_EQ(claim->error(), "");
  // The claim's reply carries the amount before the reset: 5,000,000 + 1,250,000.
  EXPECT_EQ(claim->text(), "6250000");
  EXPECT_EQ(Amount("Game2"), "5000000");
  // A contribution sent with a claim is counted before the payout.
  EXPECT_EQ(Send("Game2", "7", "True")->text(), "5000007");
  // The 7 left with the payout and does not carry over into the new jackpot.
  EXPECT_EQ(Amount("Game2"), "5000000");
}

TEST_F(JackpotServerTest, EachMachineHasItsOwnJackpot) {
  Send("Game", "100", "False");
  Send("Game3", "200", "False");
  Send("Game3", "0", "True");
  EXPECT_EQ(Amount("Game"), "5000100");
  EXPECT_EQ(Amount("Game3"), "5000000");
  EXPECT_EQ(Amount("Game2"), "5000000");
}

TEST_F(JackpotServerTest, AmountsSurviveARestart) {
  Send("Game", "123", "False");
  server->Stop();
  StartServer();
  EXPECT_EQ(Amount("Game"), "5000123");
}

TEST_F(JackpotServerTest, RequestsInFlightTogetherAreAllCounted) {
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < 20; ++i) {
    // Posted directly, since Send() would wait for each reply and the requests would never
    // overlap.
    requests.push_back(WebRequest::PostForm(Url(), {{"name", "Game"}, {"add", "1"}, {"isJackpot", "False"}}));
  }
  for (auto& r : requests) EXPECT_EQ(Wait(r)->error(), "");
  // 20 requests of 1 each; an update lost between two of them would leave a smaller sum.
  EXPECT_EQ(Amount("Game"), "5000020");
}

TEST_F(JackpotServerTest, MachineNamesAreDataNotSql) {
  Send("Game", "5", "False");
  // Pasted into a statement, the quote would end the string and the rest would run as SQL. Here it
  // must just name another jackpot.
  const std::string hostile = "Game'; DROP TABLE jackpots; --";
  EXPECT_EQ(Send(hostile, "10", "False")->text(), "5000010");
  EXPECT_EQ(Amount("Game"), "5000005");
  EXPECT_EQ(Amount(hostile), "5000010");
  EXPECT_EQ(Amount("Game\xC3\xA9 \"x\""), "5000000");  // any printable UTF-8 text is a name
}

TEST_F(JackpotServerTest, BadFieldsAreRefusedAndChangeNothing) {
  // Moves the amount off the seed, so that a wrongly accepted claim would show as a reset.
  Send("Game", "1000", "False");
  struct Case {
    const char* what;
    WebRequest::Fields fields;
  };
  const std::string tooLong(65, 'g');
  // Each case breaks one rule and keeps the other fields valid. 2147483648 is one more than a
  // signed 32-bit integer holds.
  const std::vector<Case> cases = {
      {"negative add", {{"name", "Game"}, {"add", "-5"}, {"isJackpot", "False"}}},
      {"word add", {{"name", "Game"}, {"add", "abc"}, {"isJackpot", "False"}}},
      {"fraction add", {{"name", "Game"}, {"add", "1.5"}, {"isJackpot", "False"}}},
      {"empty add", {{"name", "Game"}, {"add", ""}, {"isJackpot", "False"}}},
      {"add past 32 bits", {{"name", "Game"}, {"add", "2147483648"}, {"isJackpot", "False"}}},
      {"add with sign", {{"name", "Game"}, {"add", "+5"}, {"isJackpot", "False"}}},
      {"add with space", {{"name", "Game"}, {"add", " 5"}, {"isJackpot", "False"}}},
      {"lowercase flag", {{"name", "Game"}, {"add", "0"}, {"isJackpot", "true"}}},
      {"numeric flag", {{"name", "Game"}, {"add", "0"}, {"isJackpot", "1"}}},
      {"empty name", {{"name", ""}, {"add", "1"}, {"isJackpot", "False"}}},
      {"long name", {{"name", tooLong}, {"add", "1"}, {"isJackpot", "False"}}},
      {"control in name", {{"name", "Game\n"}, {"add", "1"}, {"isJackpot", "False"}}},
      {"no name", {{"add", "1"}, {"isJackpot", "False"}}},
      {"no add", {{"name", "Game"}, {"isJackpot", "False"}}},
      {"no flag", {{"name", "Game"}, {"add", "1"}}},
      {"twice add", {{"name", "Game"}, {"add", "1"}, {"add", "2"}, {"isJackpot", "False"}}},
      {"claim with bad add", {{"name", "Game"}, {"add", "x"}, {"isJackpot", "True"}}},
  };
  for (const Case& c : cases) {
    auto r = Wait(WebRequest::PostForm(Url(), c.fields));
    EXPECT_EQ(r->responseCode(), 400) << c.what;
    EXPECT_FALSE(r->error().empty()) << c.what;
    EXPECT_EQ(r->text(), "") << c.what;
  }
  EXPECT_EQ(Amount("Game"), "5001000");
  // Fields the server does not know are ignored.
  EXPECT_EQ(Wait(WebRequest::PostForm(Url(), {{"name", "Game"}, {"add", "1"}, {"isJackpot", "False"}, {"x", "y"}}))
                ->text(),
            "5001001");
}

TEST_F(JackpotServerTest, OtherMethodsPathsAndBodiesAreRefused) {
  EXPECT_EQ(Wait(WebRequest::Get(Url()))->responseCode(), 405);
  EXPECT_EQ(Wait(WebRequest::PostForm(Url("/SLOTs/PHP/Control.php"), {{"type", "getrank"}}))->responseCode(), 404);
  EXPECT_EQ(Wait(WebRequest::PostForm(Url("/SLOTs/PHP/jackpot.php/x"), {{"name", "Game"}}))->responseCode(), 404);
  WebRequest::FilePart file{"f", "f.bin", "application/octet-stream", {1, 2}};
  auto multipart =
      Wait(WebRequest::PostMultipart(Url(), {{"name", "Game"}, {"add", "1"}, {"isJackpot", "False"}}, file));
  // The fields are the valid ones, so the body's encoding alone causes the refusal, and the 1 is
  // not added.
  EXPECT_EQ(multipart->responseCode(), 415);
  EXPECT_EQ(Amount("Game"), "5000000");
}

TEST(JackpotStore, RefusesAFileThatIsNotADatabase) {
  test::TempDir dir;
  { std::ofstream(dir / "x.db") << "this is not SQLite, just some text long enough to have a header........"; }
  std::string error;
  EXPECT_EQ(JackpotStore::Open(dir / "x.db", 5, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // A missing parent folder makes opening fail too; it is not created on the way.
  EXPECT_EQ(JackpotStore::Open(dir / "missing-folder" / "x.db", 5, &error), nullptr);
}

}  // namespace
}  // namespace slots
