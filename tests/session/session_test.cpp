// The money paths, driven on the session alone over a store in memory: each path commits what
// it decided in one save, and a session started again on the same store takes up what the
// last one left.
#include "session/session.h"
#include "session/server_play.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "rules/shaping.h"
#include "rules/top_up.h"
#include "session/balance.h"
#include "session/coin_purse.h"
#include "session/memory_store.h"
#include "session/store_keys.h"

namespace slots {
namespace {

using Json = nlohmann::json;
using test::MemoryStore;

constexpr const char* kMachine = "Game";
constexpr int64_t kDay = 24 * 60 * 60;

// Six paying symbols, then the wild, the scatter (a seventh paying symbol without
// `scatter`: no spin then awards free spins), the bonus and the booster symbol.
MachineRules TestRules(bool scatter = true) {
  std::vector<TyleStyle> roles(6, TyleStyle::Normal);
  for (TyleStyle r :
       {TyleStyle::Wild, scatter ? TyleStyle::Scatter : TyleStyle::Normal, TyleStyle::Bonus, TyleStyle::Other}) {
    roles.push_back(r);
  }
  std::vector<PayRow> pays;
  for (size_t i = 0; i < roles.size(); ++i) {
    pays.push_back({0, 0, static_cast<int32_t>(5 + i), static_cast<int32_t>(20 + i), static_cast<int32_t>(100 + i)});
  }
  MachineRules rules;
  rules.table = MakeSymbolTable(roles, pays);
  rules.wheel = {{"100K", 100000}, {"200K", 200000}, {"500K", 500000}, {"1M", 1000000}};
  rules.hasWheel = true;
  rules.boosterPanels = 1;
  rules.treasureChests = 5;
  return rules;
}

class SessionTest : public testing::Test {
 protected:
  // A session on `store_` as a machine start makes one: loaded, with the clock of the test.
  Session Started() {
    Session s(store_, random_);
    s.machine = kMachine;
    s.device = [] { return std::string("dev"); };
    s.clock = [this] { return now_; };
    s.calendarDay = [](int64_t t) { return t / kDay; };
    s.SetRules(TestRules());
    s.Load();
    return s;
  }
  double Stored() const { return StoredBalance(store_).value_or(-1); }
  Json StoredJson(std::string_view key) const { return Json::parse(store_.GetString(key, "null")); }

  MemoryStore store_;
  Random random_{7};
  int64_t now_ = 1'700'000'000;
};

// A spin outcome as DecideSpin leaves it, for `stake` with the given credits and features.
SpinOutcome Outcome(const Session& s, double stake, double lineWin, bool award, bool wheel, bool jackpot) {
  SpinOutcome o;
  o.totalSpin = s.state().totalSpin;
  o.betIndex = 0;
  o.lanes = kPaylineCount;
  o.bet = static_cast<double>(PayData::betline[0]);
  o.totalBet = o.bet * o.lanes;
  o.stake = stake;
  o.experience = 5;
  o.eval.lineWin = lineWin;
  o.eval.award = award;
  o.eval.freshAward = award;
  o.eval.wheelOpens = wheel;
  o.eval.wheelReward = wheel ? 200000 : 0;
  o.eval.jackpot = jackpot;
  o.after.balance = s.state().balance - stake + lineWin + o.eval.wheelReward;
  o.after.totalSpin = o.totalSpin + 1;
  o.after.boosterSeconds = 30;
  if (award) o.after.series = {PayData::totalFreeSpins, 2, 0, kPaylineCount};
  return o;
}

TEST_F(SessionTest, TheBalanceHasOneReaderWithBothDefaults) {
  struct Case {
    const char* name;
    std::optional<std::variant<int32_t, std::string>> stored;
    double machine;   // the machine's figure (absent: the start balance)
    std::string raw;  // the ranking form's text (absent: "0")
    bool aside;       // a text that is no number is kept aside
  };
  const Case cases[] = {
      {"absent", std::nullopt, kStartBalance, "0", false},
      {"text", std::string("1250.5"), 1250.5, "1250.5", false},
      {"an older store's integer", int32_t{4000}, 4000, "0", false},
      {"not a number", std::string("12abc"), 0, "12abc", true},
      {"not finite", std::string("1e400"), 0, "1e400", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    store_.aside.clear();
    if (c.stored) store_.values[std::string(keys::kBalance)] = *c.stored;
    EXPECT_EQ(Started().state().balance, c.machine);
    EXPECT_EQ(StoredBalanceText(store_, "0"), c.raw);
    EXPECT_EQ(store_.aside.size(), c.aside ? 1u : 0u);
  }
  store_.values.clear();
  store_.unreadable_ = "EACCES";
  EXPECT_EQ(Started().state().balance, 0);  // a store that cannot be read gives nothing away
}

TEST_F(SessionTest, APressIsDecidedAndCommittedInOneSave) {
  Session s = Started();
  s.Adopt(1e9, 0);
  for (int spin = 0; spin < 30; ++spin) {
    const int64_t saves = store_.saves;
    const double before = s.state().balance;
    const SpinRecord r = s.Press(3, kPaylineCount, 0);
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(store_.saves, saves + 1);
    EXPECT_EQ(r.ticket, store_.saves);
    EXPECT_EQ(r.outcome.after.balance, before - r.outcome.stake + r.outcome.credits());
    EXPECT_EQ(store_.GetString(keys::kBalance), FormatShortest(r.outcome.after.balance));
    EXPECT_EQ(store_.GetInt(keys::kTotalSpin), spin + 1);
    EXPECT_EQ(store_.GetInt(keys::kShown, 1), 0);
  }
  EXPECT_EQ(StoredJson(keys::kHistory).size(), kRecallRecords);
  EXPECT_EQ(StoredJson(keys::kHistory).back()["totalSpin"], 29);
  EXPECT_GT(s.ledger().stakes, 0);
  EXPECT_EQ(s.MarkPresented(true), store_.saves);
  EXPECT_EQ(store_.GetInt(keys::kShown, 0), 1);
}

// The stake and every credit of a spin are committed at the press, in one save; a free spin of
// a stored series takes no stake and uses up one spin, and the last one ends the series.
TEST_F(SessionTest, TheStakeAndCreditsOfAPaidOrFreeSpinAreCommittedInOneSave) {
  struct Case {
    const char* name;
    int32_t seriesLeft;  // the stored series' spins left, 0: none
  };
  const Case cases[] = {
      {"a paid spin", 0},
      {"a free spin of a stored series", 3},
      {"the series' last free spin", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    store_.values[std::string(keys::kBalance)] = std::string("10000000");
    if (c.seriesLeft > 0) {
      store_.values[std::string(keys::kSeries)] =
          Json{{"machine", kMachine}, {"left", c.seriesLeft}, {"symbol", -1}, {"bet", 0}, {"lanes", kPaylineCount}}
              .dump();
    }
    Session s = Started();
    s.SetRules(TestRules(false));
    EXPECT_EQ(s.Resume().seriesResumed, c.seriesLeft > 0);
    const int64_t saves = store_.saves;
    const SpinRecord r = s.Press(3, kPaylineCount, 0);
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(store_.saves, saves + 1) << "one save a spin";
    EXPECT_EQ(r.ticket, store_.saves);
    const bool free = c.seriesLeft > 0;
    EXPECT_EQ(r.outcome.stake, free ? 0 : r.outcome.totalBet);
    EXPECT_GT(r.outcome.totalBet, 0);
    EXPECT_EQ(Stored(), 10000000 - r.outcome.stake + r.outcome.credits());
    EXPECT_EQ(s.state().balance, Stored());
    double credits = 0;
    for (const auto& [kind, amount] : s.ledger().credits) credits += amount;
    EXPECT_EQ(credits, r.outcome.credits());
    EXPECT_EQ(s.ledger().stakes, r.outcome.stake);
    EXPECT_EQ(s.ledger().freeSpinsPlayed, free ? 1 : 0);
    EXPECT_EQ(s.state().series.left, free ? c.seriesLeft - 1 : 0);
    EXPECT_EQ(store_.HasKey(keys::kSeries), c.seriesLeft > 1);
  }
}

// The draw sees the count before the spin, and the count after it is stored with it. It
// saturates at its largest value; a count below -1 (one that once ran past it) is read as that
// largest value, never as a new player's; -1 (a count that no longer counts) stays -1.
TEST_F(SessionTest, TheSpinCountIsDrawnBeforeAndStoredAfter) {
  struct Case {
    int32_t stored, readAs, after;
  };
  const Case cases[] = {
      {-1, -1, -1},
      {41, 41, 42},
      {100, 100, 101},
      {101, 101, 102},
      {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX},
      {INT32_MAX, INT32_MAX, INT32_MAX},
      {-2147483646, INT32_MAX, INT32_MAX},
      {INT32_MIN, INT32_MAX, INT32_MAX},
      {-2, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    store_.values.clear();
    store_.values[std::string(keys::kTotalSpin)] = c.stored;
    testing::internal::CaptureStderr();
    Session s = Started();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.state().totalSpin, c.readAs);
    Random copy = random_;
    const SpinPermissions want = RandomStateResult(c.readAs, 0.0f, 0, copy);
    const SpinRecord r = s.Press(0, kPaylineCount, 0);
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(r.outcome.totalSpin, c.readAs);
    EXPECT_EQ(r.outcome.permissions.allowWin, want.allowWin);
    EXPECT_EQ(r.outcome.permissions.allowScatter, want.allowScatter);
    EXPECT_EQ(r.outcome.permissions.allowWild, want.allowWild);
    EXPECT_EQ(r.outcome.permissions.allowBonus, want.allowBonus);
    EXPECT_EQ(r.outcome.permissions.allowOther, want.allowOther);
    EXPECT_EQ(r.outcome.permissions.allow2Scatter, want.allow2Scatter);
    EXPECT_EQ(s.state().totalSpin, c.after);
    EXPECT_EQ(store_.GetInt(keys::kTotalSpin, -100), c.after);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Started().state().totalSpin, c.after);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(SessionTest, ABalanceChangeIsRefusedUnlessFiniteAndAtMost2To53) {
  struct Case {
    const char* what;
    double from;
    double to;
    bool taken;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"to 2^53", 6e6, kMaxBalance, true},
      {"past 2^53", 6e6, kMaxBalance + 2, false},
      {"to 1e308", 6e6, 1.7e308, false},
      {"to infinity", 6e6, inf, false},
      {"to minus infinity", 6e6, -inf, false},
      {"to NaN", 6e6, std::nan(""), false},
      {"down from far above", 1e300, 1e300 - 1e290, true},  // a balance read as it was stored
      {"up from far above", 1e300, 2e300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.values.clear();
    store_.values[std::string(keys::kBalance)] = FormatShortest(c.from);
    Session s = Started();
    ASSERT_EQ(s.state().balance, c.from);
    const auto credits = s.ledger().credits;
    const int64_t saves = store_.saves;
    testing::internal::CaptureStderr();
    const CreditRecord r = s.SetBalance(c.to, CreditKind::Jackpot);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.committed, c.taken);
    if (c.taken) {
      EXPECT_EQ(s.state().balance, c.to);
      EXPECT_EQ(store_.GetString(keys::kBalance), FormatShortest(c.to));
      EXPECT_EQ(r.ticket, store_.saves);
      EXPECT_EQ(s.ledger().credits.at("jackpot"), c.to - c.from);
    } else {
      EXPECT_EQ(s.state().balance, c.from);
      EXPECT_EQ(store_.GetString(keys::kBalance), FormatShortest(c.from));
      EXPECT_EQ(store_.saves, saves);
      EXPECT_EQ(s.ledger().credits, credits);
      EXPECT_NE(log.find("refused"), std::string::npos) << log;
    }
  }
}

// A spin whose credits would take the balance past 2^53 is refused whole at the press: no
// stake, no count, nothing stored.
TEST_F(SessionTest, ASpinThatWouldPass2To53IsRefusedWhole) {
  const double start = kMaxBalance - 1000;
  store_.values[std::string(keys::kBalance)] = FormatShortest(start);
  store_.values[std::string(keys::kTotalSpin)] = int32_t{50};
  Session s = Started();
  // A seed whose first spin wins more than its stake (found by deciding, not by pressing).
  uint64_t seed = 0;
  for (uint64_t k = 1; k < 5000 && seed == 0; ++k) {
    random_.Seed(k);
    if (s.Decide(0, kPaylineCount, 0).after.balance > kMaxBalance) seed = k;
  }
  ASSERT_NE(seed, 0u) << "no winning spin among the seeds tried";
  random_.Seed(seed);
  const auto stored = store_.values;
  testing::internal::CaptureStderr();
  const SpinRecord r = s.Press(0, kPaylineCount, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.ticket, 0);
  EXPECT_EQ(store_.saves, 0);
  EXPECT_EQ(store_.values, stored);
  EXPECT_EQ(s.state().balance, start);
  EXPECT_EQ(s.state().totalSpin, 50);
  EXPECT_EQ(s.ledger().stakes, 0);
  EXPECT_NE(log.find("refused spin"), std::string::npos) << log;
}

TEST_F(SessionTest, EachSpinPathIsTakenUpByTheNextStart) {
  struct Case {
    const char* name;
    double lineWin;
    bool award, wheel, jackpot;
    std::string notice;
  };
  const Case cases[] = {
      {"no win", 0, false, false, false, "LAST SPIN: NO WIN"},
      {"a line win", 45000, false, false, false, "LAST SPIN PAID 45,000"},
      {"a series", 0, true, false, false, "LAST SPIN: NO WIN"},
      {"a wheel and its pick", 0, false, true, false, "LAST SPIN PAID 200,000"},
      {"a jackpot claim", 90000, false, false, true, "LAST SPIN PAID 90,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    Session s = Started();
    const SpinRecord r = s.CommitOutcome(Outcome(s, 45000, c.lineWin, c.award, c.wheel, c.jackpot));
    ASSERT_TRUE(r.committed);
    EXPECT_EQ(Stored(), kStartBalance - 45000 + c.lineWin + (c.wheel ? 200000 : 0));
    EXPECT_EQ(r.treasureStored, c.wheel);
    EXPECT_EQ(r.claimId, c.jackpot ? "dev-1" : "");
    EXPECT_EQ(ReadExperience(store_).total, 5);

    // Killed before the spin was shown: the next start tells it once and takes up the rest.
    Session next = Started();
    EXPECT_EQ(next.state().balance, s.state().balance);
    const ResumeRecord resumed = next.Resume();
    EXPECT_EQ(resumed.notice, c.notice);
    EXPECT_EQ(resumed.boosterSeconds, 30);
    EXPECT_EQ(resumed.seriesResumed, c.award);
    EXPECT_EQ(next.state().series.left, c.award ? PayData::totalFreeSpins : 0);
    EXPECT_EQ(resumed.claims, c.jackpot ? std::vector<std::string>{"dev-1"} : std::vector<std::string>{});
    EXPECT_EQ(resumed.treasureWaiting, c.wheel);
    EXPECT_EQ(next.StoredPick().rest.size(), c.wheel ? 5u : 0u);
    EXPECT_EQ(Started().Resume().notice, "");  // told once
  }
}

TEST_F(SessionTest, AJackpotReplyCreditsAndEndsTheClaimInOneSave) {
  struct Case {
    const char* name;
    std::optional<double> figure;
    bool credited;
  };
  const Case cases[] = {
      {"answered", 750000, true},
      {"no answer", std::nullopt, false},
      {"past 2^53", 1e300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    Session s = Started();
    const std::string claim = s.CommitOutcome(Outcome(s, 45000, 0, false, false, true)).claimId;
    const double before = s.state().balance;
    const int64_t saves = store_.saves;
    const ClaimReply reply = s.AnswerClaim(claim, c.figure);
    EXPECT_EQ(reply.answered, c.figure.has_value());
    EXPECT_EQ(reply.credit.committed, c.credited);
    EXPECT_EQ(store_.saves, saves + (c.credited ? 1 : 0));
    EXPECT_EQ(Stored(), c.credited ? before + *c.figure : before);
    // A claim not credited is asked again at the next start.
    EXPECT_EQ(Started().Resume().claims.size(), c.credited ? 0u : 1u);
    EXPECT_EQ(s.ledger().credits.count("jackpot"), c.credited ? 1u : 0u);
  }
}

TEST_F(SessionTest, AGambleWonOrLostAndAGameCutOff) {
  struct Case {
    const char* name;
    double change, pending;
    double collectedAtStart;
  };
  const Case cases[] = {
      {"won, then cut off with the doubled win pending", 45000, 90000, 90000},
      {"lost", -45000, 0, 0},
      {"won and collected", 45000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    Session s = Started();
    const CreditRecord deal = s.CommitRisk(c.change, c.pending);
    EXPECT_EQ(deal.ticket, store_.saves);
    EXPECT_EQ(Stored(), kStartBalance + c.change);
    EXPECT_EQ(store_.HasKey(keys::kRisk), c.pending > 0);
    Session next = Started();
    const RiskCollect collect = next.ResumeRisk();
    EXPECT_EQ(collect.stored, c.pending > 0);
    EXPECT_EQ(collect.amount, c.collectedAtStart);
    EXPECT_EQ(Stored(), kStartBalance + c.change + c.collectedAtStart);
    EXPECT_FALSE(store_.HasKey(keys::kRisk));
  }
}

TEST_F(SessionTest, TheTreasurePickPaysEachChestOnceAcrossAStart) {
  Session s = Started();
  s.CommitOutcome(Outcome(s, 45000, 0, false, true, false));
  const std::vector<int32_t> chests = s.StoredPick().rest;
  ASSERT_EQ(chests.size(), 5u);
  const double before = s.state().balance;
  s.OpenChest(chests[0]);
  s.OpenChest(chests[1]);
  EXPECT_EQ(Stored(), before + chests[0] + chests[1]);

  Session next = Started();
  EXPECT_TRUE(next.Resume().treasureWaiting);
  EXPECT_EQ(next.StoredPick().rest, std::vector<int32_t>(chests.begin() + 2, chests.end()));
  next.EndPick();
  EXPECT_FALSE(next.state().treasureWaiting);
  EXPECT_FALSE(store_.HasKey(keys::kPick));
}

// A wheel that opens while a pick still waits queues its game behind it: both are played in
// turn and both pay, nothing earned is written over. A pick of another machine waits for that
// machine and does not hold this one's back.
TEST_F(SessionTest, AWaitingPickIsNeverWrittenOver) {
  const Json other{{"machine", "elsewhere"}, {"chests", {40000, 0}}, {"opened", 0}};
  const Json waiting{{"machine", kMachine}, {"chests", {70000, 0}}, {"opened", 0}};
  Json first = other;
  first["queued"] = {waiting};
  store_.values[std::string(keys::kPick)] = first.dump();
  Session s = Started();
  EXPECT_TRUE(s.Resume().treasureWaiting) << "the queued pick of this machine is offered";
  ASSERT_TRUE(s.CommitOutcome(Outcome(s, 45000, 0, false, true, false)).committed);
  const Json stored = StoredJson(keys::kPick);
  ASSERT_EQ(stored["queued"].size(), 2u);
  EXPECT_EQ(stored["machine"], "elsewhere");
  EXPECT_EQ(stored["queued"][0]["chests"], waiting["chests"]);
  const std::vector<int32_t> third = stored["queued"][1]["chests"].get<std::vector<int32_t>>();

  double expected = s.state().balance;
  for (const std::vector<int32_t>& game : {std::vector<int32_t>{70000, 0}, third}) {
    ASSERT_EQ(s.StoredPick().rest, game);
    for (int32_t chest : game) {
      EXPECT_EQ(s.OpenChest(chest).ticket, store_.saves);
      expected += chest;
      EXPECT_EQ(Stored(), expected);
    }
    s.EndPick();
    EXPECT_EQ(s.state().treasureWaiting, game != third) << "the next one is offered";
  }
  EXPECT_FALSE(s.StoredPick().stored);
  EXPECT_EQ(StoredJson(keys::kPick), other) << "the other machine's pick waits for it";
}

TEST_F(SessionTest, ADamagedPickIsIgnored) {
  for (const char* text : {"not json", R"({"machine":"Game","chests":[-5]})",
                           R"({"machine":"elsewhere","chests":[1000]})", R"({"machine":"Game","chests":"many"})"}) {
    SCOPED_TRACE(text);
    store_.values.clear();
    store_.values[std::string(keys::kPick)] = std::string(text);
    testing::internal::CaptureStderr();
    Session s = Started();
    EXPECT_FALSE(s.Resume().treasureWaiting);
    EXPECT_FALSE(s.StoredPick().stored);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(SessionTest, TheTopUpComesOnlyWhenBrokeAndOnceEveryFourHours) {
  Session s = Started();
  s.Adopt(100, 0);
  EXPECT_TRUE(s.TakeTopUp().taken);
  EXPECT_EQ(Stored(), 100 + kTopUpCredits);
  EXPECT_FALSE(s.TakeTopUp().taken);  // not broke
  s.CommitRisk(-(100 + kTopUpCredits), 0);
  EXPECT_FALSE(s.TakeTopUp().taken);  // too soon
  EXPECT_EQ(s.TopUpWait(), kTopUpEverySeconds);
  now_ -= kDay;  // the clock set back: the wait starts again from now, nothing comes early
  EXPECT_FALSE(s.TakeTopUp().taken);
  EXPECT_EQ(s.TopUpWait(), kTopUpEverySeconds);
  now_ += kTopUpEverySeconds;
  EXPECT_TRUE(Started().TakeTopUp().taken);
  EXPECT_EQ(Stored(), kTopUpCredits);
}

TEST_F(SessionTest, TheDailyRewardPaysAStreakOfCalendarDays) {
  struct Step {
    int64_t day;      // calendar day of the collect
    int32_t wantDay;  // the streak's day paid, 0: nothing due
  };
  const Step steps[] = {
      {100, 1}, {100, 0},                                                    // once a day
      {101, 2}, {102, 3},                                                    // a streak
      {104, 1},                                                              // a missed day starts again
      {105, 2}, {106, 3}, {107, 4}, {108, 5}, {109, 6}, {110, 7}, {111, 7},  // DAY 7 stays
      {109, 0},                                                              // the clock set back brings nothing
      {111, 0}, {112, 7},
  };
  double paid = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.day);
    now_ = step.day * kDay + 3600;
    Session s = Started();
    EXPECT_EQ(s.Daily().due, step.wantDay > 0);
    const int64_t saves = store_.saves;
    const DailyRecord r = s.CollectDaily();
    EXPECT_EQ(r.paid, step.wantDay > 0);
    EXPECT_EQ(store_.saves, saves + (r.paid ? 1 : 0));
    if (!r.paid) continue;
    EXPECT_EQ(r.day, step.wantDay);
    EXPECT_EQ(r.amount, kDailyPrizes[step.wantDay - 1]);
    EXPECT_EQ(r.ticket, store_.saves);
    paid += r.amount;
    EXPECT_EQ(Stored(), kStartBalance + paid);
    EXPECT_EQ(s.ledger().credits.at("daily"), r.amount);
    EXPECT_FALSE(s.Daily().due);
    EXPECT_EQ(s.Daily().day, step.wantDay);
  }
}

// The daily credit is a recall record of its own (a first start has no spin for it to join);
// the bonus games' credits and the told spin at a start go on reading the newest spin's record.
TEST_F(SessionTest, TheDailyCreditIsARecallRecordOfItsOwn) {
  now_ = 100 * kDay + 3600;
  Session s = Started();
  ASSERT_TRUE(s.CollectDaily().paid);
  Json history = StoredJson(keys::kHistory);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0], (Json{{"machine", kMachine},
                              {"time", now_},
                              {"daily", kDailyPrizes[0]},
                              {"day", 1},
                              {"balance", kStartBalance + kDailyPrizes[0]}}));

  s.CommitOutcome(Outcome(s, 45000, 30000, false, true, false));  // opens the pick; not shown yet
  now_ += kDay;
  ASSERT_TRUE(s.CollectDaily().paid);  // a long run into the next day
  Session next = Started();
  EXPECT_EQ(next.Resume().notice, "LAST SPIN PAID 230,000");  // the line win and the wheel
  next.OpenChest(next.StoredPick().rest[0]);
  next.CommitRisk(-5000, 0);
  history = StoredJson(keys::kHistory);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].value("pick", 0.0), next.StoredPick().paid[0]);
  EXPECT_EQ(history[1].value("risk", 0.0), -5000);
  EXPECT_EQ(history[2].value("daily", 0.0), kDailyPrizes[1]);
  EXPECT_FALSE(history[2].contains("pick") || history[2].contains("risk"));
}

TEST_F(SessionTest, TheCoinWheelPaysItsPrizeOnceEvenWhenCutOff) {
  struct Case {
    const char* name;
    int32_t coins, cost, prize;
    bool stops;  // the wheel reaches its stop in this run
    int32_t wantAfterStart;
  };
  const Case cases[] = {
      {"a spin that stops", 3000, 100, 500, true, 3400},
      {"a spin cut off before its stop", 3000, 100, 500, false, 3400},
      {"too few coins", 50, 100, 500, false, 50},
      {"a prize at the largest count", INT32_MAX - 10, 0, 500, true, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.values.clear();
    CommitCoins(store_, c.coins, std::nullopt);
    const std::optional<CoinRecord> pressed = PressCoinSpin(store_, c.coins, c.cost, c.prize);
    ASSERT_EQ(pressed.has_value(), c.coins >= c.cost);
    if (pressed) {
      EXPECT_EQ(store_.GetInt(keys::kCoins), c.coins - c.cost);
      EXPECT_EQ(store_.GetInt(keys::kCoinSpin, -1), c.prize) << "the debit and the prize due in one save";
      if (c.stops) {
        EXPECT_EQ(StopCoinSpin(store_, pressed->coins, c.prize).coins, c.wantAfterStart);
      }
    }
    EXPECT_EQ(ResumeCoins(store_, 3000).coins, c.wantAfterStart);
    EXPECT_FALSE(store_.HasKey(keys::kCoinSpin));
    EXPECT_EQ(ResumeCoins(store_, 3000).coins, c.wantAfterStart) << "paid once";
  }
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// The recall records are added to the stored texts as the session wrote them, or read afresh
// from any other text (an edited file): both give the same records.
TEST_F(SessionTest, ARecallRecordJoinsTheStoredOnesHoweverTheyWereWritten) {
  const std::string written = R"([{"machine":"m","n":1},{"machine":"m","n":"a,b]"}])";
  const std::string edited = "[ {\"machine\": \"m\", \"n\": 1},\n  {\"machine\": \"m\", \"n\": \"a,b]\"} ]";
  std::vector<Json> after;
  for (const std::string& text : {written, edited}) {
    store_.values.clear();
    store_.SetString(keys::kHistory, text);
    Session s = Started();
    ASSERT_TRUE(s.CommitOutcome(Outcome(s, 50000, 0, false, false, false)).committed);
    after.push_back(StoredJson(keys::kHistory));
  }
  ASSERT_EQ(after[0].size(), 3u);
  EXPECT_EQ(after[0][1]["n"], "a,b]");
  after[0][2].erase("time");
  after[1][2].erase("time");
  EXPECT_EQ(after[0], after[1]);
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// A wallet's text is written and read by hand; the plain JSON reader takes the same text to
// the same values, and an edited text (blanks, other escapes) still reads.
TEST(WalletText, ReadsBackWhatItWroteAndWhatAJsonWriterWrote) {
  Wallet wallet;
  wallet.SetInt("count", -2147483647 - 1);
  wallet.SetInt("zero", 0);
  wallet.SetString("text", "quote \" backslash \\ tab \t newline \n bell \x07 ünï €");
  wallet.SetString("json", R"([{"machine":"game","window":[1,2,3]}])");
  wallet.SetString("", "");
  const std::string text = wallet.Text();
  Wallet back;
  ASSERT_TRUE(back.Read(text));
  EXPECT_EQ(back.Text(), text);
  const Json plain = Json::parse(text);
  EXPECT_EQ(plain["text"], wallet.GetString("text"));
  EXPECT_EQ(plain["count"], wallet.GetInt("count"));
  Wallet edited;
  ASSERT_TRUE(edited.Read(plain.dump(2)));
  EXPECT_EQ(edited.Text(), text);
  for (const char* bad : {"[1]", R"({"a":1.5})", R"({"a":{}})", R"({"a":1)", "{\"a\":99999999999}"}) {
    EXPECT_FALSE(Wallet().Read(bad)) << bad;
  }
}

}  // namespace
}  // namespace slots
