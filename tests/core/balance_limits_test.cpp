// The balance stays finite and exact, as the machine shows it: credits that would take it past
// 2^53 or out of the finite numbers are refused (the session's cases are in session_test), at
// SetMoney, at the press of a spin and in the jackpot reply; and a jackpot server that is
// silent or hostile costs the player nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/format.h"
#include "platform/http.h"
#include "scenes/machine_fixture.h"
#include "support/poll.h"

namespace slots {
namespace {

using test::MachineTest;

constexpr double kTwo53 = 9007199254740992.0;

std::string StoredMm() { return Settings::Store().GetString("mm", "absent"); }

// Which changes are refused is the session's (session_test); the machine keeps its figure with
// the session's either way.
TEST_F(MachineTest, SetMoneyTakesWhatTheSessionCommits) {
  struct Case {
    const char* what;
    double to;
    bool taken;
  };
  const Case cases[] = {
      {"to 2^53", kTwo53, true},
      {"past 2^53", kTwo53 + 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build("Game", 7, [&](Settings& s) { s.SetString("mm", "6000000"); });
    testing::internal::CaptureStderr();
    const bool taken = machine->SetMoney(c.to, CreditKind::Jackpot);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(machine->money, c.taken ? c.to : 6e6);
    EXPECT_EQ(machine->money, machine->session().state().balance);
  }
}

// A spin whose credits would take the balance past 2^53 is refused whole at the press: the
// reels never start and nothing is shown.
TEST_F(MachineTest, ASpinThatWouldPass2To53IsRefused) {
  const double start = kTwo53 - 1000;
  Build("Game", 7, [&](Settings& s) {
    s.SetString("mm", FormatShortest(start));
    s.SetInt("totalSpin", 50);
  });
  // A seed whose first spin wins more than its stake (found by deciding, not by playing).
  uint64_t seed = 0;
  for (uint64_t s = 1; s < 5000 && seed == 0; ++s) {
    Random::Game().Seed(s);
    SpinOutcome o;
    DecideSpin(machine->rules(), machine->CurrentState(), Random::Game(), o);
    if (o.after.balance > kTwo53) seed = s;
  }
  ASSERT_NE(seed, 0u) << "no winning spin among the seeds tried";
  Random::Game().Seed(seed);
  int decided = 0;
  machine->onSpinDecided.AddListener([&](const SpinOutcome&) { ++decided; });
  // What is stored and logged is the session's (session_test); nothing is shown here.
  testing::internal::CaptureStderr();
  machine->Spin();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(decided, 0);
  EXPECT_EQ(machine->money, start);
  EXPECT_EQ(machine->totalSpin, 50);
  EXPECT_TRUE(machine->isInput);  // the reels never started
}

// --- the jackpot reply ------------------------------------------------------------------------

class JackpotReply : public MachineTest {
 protected:
  void BuildWith(const std::string& mm, const std::function<void(Settings&)>& more = {}) {
    Build("Game", 3, [&](Settings& s) {
      s.SetString("mm", mm);
      s.SetString(SlotMachine::kServerUrlKey, server_.Url("/"));
      if (more) more(s);
    });
  }
  // Steps the game (0.1 s a step) until `done`, giving the transfers real time in between.
  bool WaitFor(const std::function<bool()>& done) {
    return test::PollUntil([&] {
      Step(0.1f);
      return done();
    });
  }
  size_t Requests(bool claims) const {
    size_t n = 0;
    for (const auto& r : server_.requestsTo("/SLOTs/PHP/jackpot.php"))
      n += (r.body.find("isJackpot=True") != std::string::npos) == claims;
    return n;
  }
  test::LoopbackServer server_;
};

TEST_F(JackpotReply, OnlyAFiniteFigureFrom0To2To53IsCredited) {
  struct Case {
    const char* reply;
    std::optional<double> credited;
  };
  const Case cases[] = {
      {"1250000", 1250000},
      {" 42\r\n", 42},
      {"+0.5", 0.5},
      {"9007199254740992", kTwo53},
      {"9007199254740994", std::nullopt},
      {"1.7e308", std::nullopt},
      {"1e400", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"-0", std::nullopt},
      {"-5", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    server_.Reply(200, "777");
    BuildWith("0");
    ASSERT_TRUE(WaitFor([&] { return machine->labelJackpot->text == "<color=yellow>JACKPOT:</color> 777"; }));
    server_.Reply(200, c.reply);
    machine->StartTask(machine->SendJackpot(0, true, "claim-1"));
    // A claim's reply, whatever it is, ends with the label at 0.
    ASSERT_TRUE(WaitFor([&] { return machine->labelJackpot->text == "<color=yellow>JACKPOT:</color> 0"; }));
    EXPECT_EQ(machine->money, c.credited.value_or(0));
    EXPECT_EQ(machine->jackpot, 0);
  }
}

// The reply that once drove the stored balance to "Infinity", over and over.
TEST_F(JackpotReply, RepeatedHugeRepliesLeaveTheBalanceAsItWas) {
  server_.Reply(200, "1.7e308");
  BuildWith("123456789");
  for (int i = 0; i < 3; ++i) {
    const size_t before = server_.requestCount();
    machine->StartTask(machine->SendJackpot(0, true));
    ASSERT_TRUE(WaitFor([&] { return server_.requestCount() > before; }));
  }
  Advance(1.0f, 0.1f);
  EXPECT_EQ(machine->money, 123456789);
  EXPECT_EQ(StoredMm(), "123456789");
}

// A silent server: contributions beyond the cap are dropped and every spin is saved; claims
// are never dropped, they wait for a free place.
TEST_F(JackpotReply, ASilentServerDropsContributionsButNeverAClaim) {
  server_.NeverAnswer();
  BuildWith("1000000000", [](Settings& s) { s.SetInt(WebRequest::kTransferSecondsKey, 1); });
  int committed = 0;
  int mostInFlight = 0;
  machine->onCommitted.AddListener([&](const SpinOutcome&) { ++committed; });
  machine->ToggleAuto();
  ASSERT_TRUE(StepUntil(
      [&] {
        mostInFlight = std::max(mostInFlight, WebRequest::InFlight("jackpot"));
        return committed >= 12;
      },
      600.0f, 0.05f));
  machine->ToggleAuto();
  // The start-up figure and contributions share four places; the rest are dropped. (Places
  // free up as transfers time out after a second of real time, so a slow run sends more.)
  EXPECT_LE(mostInFlight, 4);
  EXPECT_LT(Requests(false), static_cast<size_t>(committed));
  EXPECT_EQ(Settings(Settings::Store().path()).GetInt("totalSpin", 0), committed);
  EXPECT_EQ(machine->halted(), "");

  // Claims time out after three seconds, so the first two still hold their places below.
  Settings::Store().SetInt(WebRequest::kTransferSecondsKey, 3);
  const size_t claimsBefore = Requests(true);
  for (const char* id : {"c1", "c2", "c3"}) machine->StartTask(machine->SendJackpot(0, true, id));
  ASSERT_TRUE(WaitFor([&] { return Requests(true) == claimsBefore + 2; }));
  Advance(0.5f, 0.1f);
  EXPECT_EQ(Requests(true), claimsBefore + 2);  // two places for claims
  // The first two time out; the third then goes out.
  ASSERT_TRUE(WaitFor([&] { return Requests(true) == claimsBefore + 3; }));
}

}  // namespace
}  // namespace slots
