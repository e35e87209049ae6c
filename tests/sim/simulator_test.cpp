// The math simulator (sim/simulator.h): a report pinned from a fixed seed, the same report for
// any thread count, the spin records against the stats and against the timeline, the
// booster's two minutes, free-spin series, option checks. The agreement with the real
// machine scene is in simulator_agreement_test.cpp.
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/machine_data.h"
#include "rules/payout_rules.h"
#include "rules/shaping.h"

namespace slots {
namespace {

using Json = nlohmann::ordered_json;

const SimMachine& Machine(const std::string& name) {
  static const auto load = [](const std::string& n) {
    const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets" / "machines";
    return MakeSimMachine(MachineRulesOf(LoadMachineData(dir / (n + ".json"))), n);
  };
  static const SimMachine game = load("Game"), game2 = load("Game2"), game3 = load("Game3");
  if (name == "Game2") return game2;
  if (name == "Game3") return game3;
  return game;
}

// The pinned report plays a frozen copy of a machine file, so tuning the real machines' pays
// does not move its figures.
const SimMachine& PinnedMachine() {
  static const SimMachine pinned = MakeSimMachine(
      MachineRulesOf(LoadMachineData(std::filesystem::path(__FILE__).parent_path() / "data" / "pinned_machine.json")),
      "Game");
  return pinned;
}

TEST(SimMachine, TakesRolesWheelAndFeaturePanelsFromTheMachineFile) {
  const SimMachine& m = Machine("Game");
  EXPECT_EQ(m.name, "Game");
  EXPECT_EQ(m.table.totalSymbols, 10);
  EXPECT_EQ(m.table.scatterIndex, 6);
  EXPECT_EQ(m.table.wildIndex, 7);
  EXPECT_EQ(m.table.otherIndex, 8);
  EXPECT_EQ(m.table.bonusIndex, 9);
  EXPECT_TRUE(m.hasWheel);
  EXPECT_EQ(m.boosterPanels, 1);
  EXPECT_EQ(m.wheel.size(), 12u);
}

TEST(SimProfile, MatchesThePermissionDraw) {
  // v = 0.05 grants one permission in A (scatter) and in C (wild), three in B.
  for (const int32_t totalSpin : {-1, -5, 0, 100, 101, 5000}) {
    Random random = Random::Scripted({0.05});
    const SpinPermissions p = RandomStateResult(totalSpin, 0.0f, 0, random);
    const SimProfile drawn = p.allowWild ? SimProfile::C : (p.allowBonus ? SimProfile::B : SimProfile::A);
    EXPECT_EQ(ProfileOf(totalSpin), drawn) << totalSpin;
  }
  EXPECT_STREQ(ProfileName(SimProfile::B), "B");
}

TEST(SimOptions, Checks) {
  struct Case {
    const char* what;
    SimOptions options;
    const char* flag;  // expected at the start of the message; "" for accepted
  };
  const auto with = [](auto change) {
    SimOptions o;
    o.rounds = 10;
    change(o);
    return o;
  };
  const Case cases[] = {
      {"defaults", with([](SimOptions&) {}), ""},
      {"no spins", with([](SimOptions& o) { o.rounds = 0; }), ""},
      {"negative spins", with([](SimOptions& o) { o.rounds = -1; }), "--spins"},
      {"negative threads", with([](SimOptions& o) { o.threads = -2; }), "--threads"},
      {"rung 11", with([](SimOptions& o) { o.betIndex = 11; }), "--bet"},
      {"rung -1", with([](SimOptions& o) { o.betIndex = -1; }), "--bet"},
      {"no lines", with([](SimOptions& o) { o.lanes = 0; }), "--lines"},
      {"ten lines", with([](SimOptions& o) { o.lanes = 10; }), "--lines"},
      {"empty chunks", with([](SimOptions& o) { o.chunkRounds = 0; }), "chunk"},
      {"gamble on a suit", with([](SimOptions& o) { o.gamble = "spade"; }), ""},
      {"gamble on a colour", with([](SimOptions& o) { o.gamble = "black"; }), ""},
      {"gamble on no bet of the game", with([](SimOptions& o) { o.gamble = "purple"; }), "--gamble"},
      {"gamble in capitals", with([](SimOptions& o) { o.gamble = "Red"; }), "--gamble"},
  };
  for (const Case& c : cases) {
    const std::string message = CheckSimOptions(c.options);
    if (std::string(c.flag).empty()) {
      EXPECT_EQ(message, "") << c.what;
    } else {
      EXPECT_EQ(message.rfind(c.flag, 0), 0u) << c.what << ": " << message;
    }
  }
}

// --- the report --------------------------------------------------------------------------

SimOptions SmallRun(int32_t threads) {
  SimOptions o;
  o.rounds = 12000;
  o.seed = 7;
  o.threads = threads;
  o.chunkRounds = 1000;  // twelve chunks, the last ones started while the first still run
  return o;
}

TEST(SimReport, IsPinnedForAFixedSeedAndTheSameForAnyThreadCount) {
  const SimReport one = RunSimulation(PinnedMachine(), SmallRun(1));
  const SimStats& s = one.stats;
  EXPECT_EQ(s.rounds, 12000);
  EXPECT_EQ(s.spins, 12250);
  EXPECT_EQ(s.freeSpins, 250);
  EXPECT_EQ(s.hits, 1095);
  EXPECT_EQ(s.features.freeSpinAwards, 24);
  EXPECT_EQ(s.features.addedAwards, 1);
  EXPECT_EQ(s.features.boosters, 204);
  EXPECT_EQ(s.features.wheels, 10);
  EXPECT_EQ(s.features.bigWins, 0);
  EXPECT_EQ(s.profileRounds[1], 66);  // a new player's first 101 spins, free spins included
  EXPECT_EQ(s.gameMicros, 51035932572);
  // Return 22.07 %: 21.95 % of spins and wheels, and the treasure picks of the ten wheels.
  EXPECT_EQ(s.features.treasurePicks, 10);
  EXPECT_DOUBLE_EQ(s.parts.total.sum - s.parts.pick.sum, 2634.5555555555557);
  EXPECT_DOUBLE_EQ(s.parts.total.sum, 2648.2236755555559);
  EXPECT_EQ(s.gamble.gambles, 0) << "no gamble by default";
  EXPECT_DOUBLE_EQ(s.parts.freeSpins.sum, 1036.3333333333335);
  EXPECT_DOUBLE_EQ(s.largestRoundWin, 110.44444444444444);

  const Json pinned = SimReportJson(one);
  for (const int32_t threads : {3, 8}) {
    EXPECT_EQ(SimReportJson(RunSimulation(PinnedMachine(), SmallRun(threads))).dump(), pinned.dump()) << threads;
  }
  // Another chunk size is another (equally valid) report.
  SimOptions bigger = SmallRun(1);
  bigger.chunkRounds = 4000;
  EXPECT_NE(SimReportJson(RunSimulation(PinnedMachine(), bigger)).dump(), pinned.dump());
}

TEST(SimReport, PartsAddUpAndTheTextNamesEveryFigure) {
  SimOptions o = SmallRun(2);
  o.totalSpin = -1;
  o.gamble = "black";
  const SimReport r = RunSimulation(Machine("Game3"), o);
  const SimComponents& p = r.stats.parts;
  EXPECT_NEAR(p.line.sum + p.scatter.sum + p.freeSpins.sum + p.wheel.sum + p.pick.sum + p.risk.sum, p.total.sum,
              1e-9 * p.total.sum);
  EXPECT_GT(r.stats.gamble.gambles, 0);
  EXPECT_NEAR(p.risk.sum * r.totalBet, r.stats.gamble.net, 1e-6 * r.stats.gamble.gambled);
  EXPECT_EQ(r.stats.profileRounds[0], o.rounds);  // profile A all along
  const SimEstimate total = EstimateMean(p.total, r.stats.rounds);
  EXPECT_LT(total.low, total.value);
  EXPECT_GT(total.high, total.value);

  const std::string text = FormatSimReport(r);
  for (const char* part : {"Machine Game3",
                           "profile A",
                           "line wins",
                           "two-scatter prize",
                           "free spins",
                           "wheel",
                           "total",
                           "Hit frequency",
                           "Standard deviation",
                           "Volatility index (1.96 x sd)",
                           "Largest win",
                           "Game time per spin",
                           "free-spin awards",
                           "added awards",
                           "boosters",
                           "wheels",
                           "five-wild lines",
                           "big wins",
                           "treasure pick",
                           "gamble (net)",
                           "Gamble on black",
                           "By profile"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  const Json json = SimReportJson(r);
  for (const char* key :
       {"machine",      "seed",          "betRung",         "bet",       "lines",      "totalBet",
        "totalSpin",    "chunkRounds",   "paidSpins",       "freeSpins", "spins",      "rtp",
        "hitFrequency", "sdPerPaidSpin", "volatilityIndex", "features",  "largestWin", "gameSecondsPerSpin",
        "profiles",     "gamble"}) {
    EXPECT_TRUE(json.contains(key)) << key;
  }
  EXPECT_EQ(json["profiles"]["A"]["paidSpins"], o.rounds);
}

TEST(ExactDivisor, DividesExactlyOverTheWholeRange) {
  Random random(3);
  for (const uint32_t d : {2u, 3u, 7u, 36u, 1000u, 216000u, 26244u * 26244u, (1u << 31) - 1, UINT32_MAX}) {
    const ExactDivisor by(d);
    std::vector<uint32_t> xs = {
        0u, 1u, d - 1, d, d + 1, UINT32_MAX, UINT32_MAX - 1, UINT32_MAX / d * d, UINT32_MAX / d * d - 1};
    for (int i = 0; i < 2000; ++i) xs.push_back(random.NextU32());
    for (const uint32_t x : xs) {
      ASSERT_EQ(by.Quotient(x), x / d) << x << " / " << d;
      ASSERT_EQ(by.Remainder(x), x % d) << x << " % " << d;
    }
  }
}

// A machine of `normals` Normal symbols and the four role symbols, the bonus last.
MachineData SmallMachine(int32_t normals) {
  MachineData data;
  const auto add = [&data](std::string name, TyleStyle role, PayRow pays) {
    SymbolData symbol;
    symbol.name = std::move(name);
    symbol.tyleStyle = role;
    symbol.tylePay = pays;
    data.symbols.push_back(symbol);
  };
  for (int32_t n = 0; n < normals; ++n) add("n" + std::to_string(n), TyleStyle::Normal, {0, 2, 10, 40, 100});
  add("scatter", TyleStyle::Scatter, {});
  add("wild", TyleStyle::Wild, {0, 0, 50, 200, 1000});
  add("other", TyleStyle::Other, {});
  add("bonus", TyleStyle::Bonus, {0, 0, 5, 10, 20});
  for (const TyleStyle role : {TyleStyle::Other, TyleStyle::Bonus}) {
    FeatureData feature;
    feature.tyleStyle = role;
    data.features.push_back(feature);
  }
  for (const int32_t reward : {100000, 300000}) {
    WheelReward segment;
    segment.Reward = reward;
    data.wheel.push_back(segment);
  }
  data.soundScatter = {"s1", "s2"};
  return data;
}

// With four Normals, column 0 can leave the line blocker a single candidate; it still keeps
// column 1 clear of column 0's symbols, with Normal symbols only. Fewer than four is refused.
TEST(SimSession, FourNormalsAreEnoughForTheLineBlocker) {
  const SimMachine machine = MakeSimMachine(MachineRulesOf(SmallMachine(4)), "Small");
  ASSERT_GT(machine.pairsAndBlocker, 0u);  // the blocker's picks come with column 1's draw
  SimSession session(machine, 0, 9, 1000, true, ChunkRandom(9, 0));
  SimStats stats;
  std::vector<SimSpinRecord> records;
  for (int i = 0; i < 3000; ++i) session.PlayRound(stats, &records);
  int64_t blocked = 0, single = 0;
  for (const SimSpinRecord& r : records) {
    if (r.permissions.allowWin || r.freeSpin) continue;
    ++blocked;
    std::set<int32_t> first;
    for (int32_t row = 0; row < kRowCount; ++row) first.insert(r.window[static_cast<size_t>(WindowCell(0, row))]);
    int32_t firstNormals = 0;
    for (const int32_t s : first) firstNormals += s < 4;
    single += firstNormals == 3;
    for (int32_t row = 0; row < kRowCount; ++row) {
      const int32_t s = r.window[static_cast<size_t>(WindowCell(1, row))];
      ASSERT_LT(s, 4) << "column 1 shows a symbol that is not Normal";
      ASSERT_EQ(first.count(s), 0u) << "column 1 shares a symbol with column 0";
    }
  }
  EXPECT_GT(blocked, 2000);
  EXPECT_GT(single, 100);  // column 0 left one candidate that often
  EXPECT_THROW(
      SimSession(MakeSimMachine(MachineRulesOf(SmallMachine(3)), "Smaller"), 0, 9, 1000, true, ChunkRandom(9, 0)),
      std::invalid_argument);
}

// --- spin records --------------------------------------------------------------------------

struct Played {
  std::vector<SimSpinRecord> records;
  SimStats stats;
  double totalBet = 0;
};

Played Play(const std::string& machine, int32_t totalSpin, bool fixed, int64_t rounds, uint64_t seed = 11,
            const std::string& gamble = "none") {
  SimSession session(Machine(machine), 0, 9, totalSpin, fixed, ChunkRandom(seed, 0));
  session.SetGamble(gamble);
  Played p;
  p.totalBet = session.totalBet();
  for (int64_t i = 0; i < rounds; ++i) session.PlayRound(p.stats, &p.records);
  return p;
}

TEST(SimSession, SpinRecordsAddUpToTheStats) {
  const Played p = Play("Game", 0, false, 3000);
  ASSERT_EQ(static_cast<int64_t>(p.records.size()), p.stats.spins);
  double credits = 0;
  int64_t paid = 0, free = 0, hits = 0;
  for (size_t i = 0; i < p.records.size(); ++i) {
    const SimSpinRecord& r = p.records[i];
    SCOPED_TRACE("spin " + std::to_string(i));
    EXPECT_EQ(r.totalSpin, static_cast<int32_t>(i));  // a new player's count, one per spin
    EXPECT_EQ(r.stake, r.freeSpin ? 0.0 : p.totalBet);
    paid += !r.freeSpin;
    free += r.freeSpin;
    hits += r.line + r.scatter + r.wheel > 0;
    credits += r.line + r.scatter + r.wheel + r.pick + r.risk;
    // The first and last reels never draw the table's last symbol (the bonus here).
    for (const int32_t c : {0, kReelCount - 1}) {
      for (int32_t row = 0; row < kRowCount; ++row) {
        EXPECT_NE(r.window[static_cast<size_t>(WindowCell(c, row))], 9);
      }
    }
    EXPECT_EQ(r.scatter, ScatterPrize(r.scatters, p.totalBet));
  }
  EXPECT_EQ(paid, p.stats.rounds);
  EXPECT_EQ(free, p.stats.freeSpins);
  EXPECT_EQ(hits, p.stats.hits);
  EXPECT_NEAR(credits / p.totalBet, p.stats.parts.total.sum, 1e-9 * credits / p.totalBet);
}

// The bonus games' money: a treasure pick for every wheel opening, and with a gamble strategy one
// bet on each win the risk game is offered for (a paid spin's line and scatter win, no wheel, no
// series started): a right colour adds 2 W, a right suit 4 W, a wrong card takes W back. They
// draw from their own generator, so the spins are the same with and without them.
TEST(SimSession, TreasurePicksAndTheGambleFollowTheMoneyFlow) {
  const Played plain = Play("Game", 1000, true, 20000);
  struct Case {
    const char* bet;
    double winMultiple;  // net of a won deal, in W
    double winShare;     // of the deck
  };
  for (const Case& c : {Case{"red", 2, 0.5}, Case{"clubs", 4, 0.25}}) {
    SCOPED_TRACE(c.bet);
    const Played p = Play("Game", 1000, true, 20000, 11, c.bet);
    ASSERT_EQ(p.records.size(), plain.records.size());
    int64_t gambles = 0, won = 0, picks = 0;
    for (size_t i = 0; i < p.records.size(); ++i) {
      const SimSpinRecord& r = p.records[i];
      const SimSpinRecord& q = plain.records[i];
      ASSERT_EQ(r.line + r.scatter + r.wheel, q.line + q.scatter + q.wheel) << "the same spins, spin " << i;
      const bool opensWheel = r.wheel > 0;
      EXPECT_EQ(r.chests > 0, opensWheel) << i;
      if (opensWheel) {
        ++picks;
        EXPECT_GE(r.pick, 0.0);
        EXPECT_EQ(r.pick, q.pick) << "the same picks";
      }
      const bool offered = !r.freeSpin && !opensWheel && r.freeSpinsLeft == 0 && r.line + r.scatter > 0;
      EXPECT_EQ(r.gambled, offered ? r.line + r.scatter : 0.0) << i;
      if (!offered) {
        EXPECT_EQ(r.risk, 0.0);
        continue;
      }
      ++gambles;
      if (r.risk > 0) {
        ++won;
        EXPECT_EQ(r.risk, c.winMultiple * r.gambled);
      } else {
        EXPECT_EQ(r.risk, -r.gambled);
      }
    }
    EXPECT_EQ(gambles, p.stats.gamble.gambles);
    EXPECT_EQ(won, p.stats.gamble.won);
    EXPECT_EQ(picks, p.stats.features.treasurePicks);
    EXPECT_GT(picks, 5);
    // Won deals within four standard errors of the deck's share.
    const double share = static_cast<double>(won) / static_cast<double>(gambles);
    EXPECT_NEAR(share, c.winShare, 4 * std::sqrt(c.winShare * (1 - c.winShare) / static_cast<double>(gambles)));
  }
}

// Playing rounds in a run (no records, the window written out only when evaluated) and one by
// one with records must be the same game.
TEST(SimSession, RoundsInARunAreTheRoundsOneByOne) {
  for (const int32_t totalSpin : {-1, 0, 1000}) {
    const Played p = Play("Game2", totalSpin, totalSpin != 0, 4000, 5);
    SimSession session(Machine("Game2"), 0, 9, totalSpin, totalSpin != 0, ChunkRandom(5, 0));
    SimStats stats;
    session.PlayRounds(stats, 4000);
    SimReport a, b;
    a.stats = p.stats;
    b.stats = stats;
    EXPECT_EQ(SimReportJson(a).dump(), SimReportJson(b).dump()) << totalSpin;
  }
}

// Quiet spins skip their evaluation; evaluated in full, every figure must come out the same.
TEST(SimSession, QuietSpinsAsIfEvaluatedInFull) {
  for (const std::string machine : {"Game", "Game2", "Game3"}) {
    for (const int32_t totalSpin : {-1, 0, 1000}) {
      SimReport shortcut, full;
      for (SimReport* report : {&shortcut, &full}) {
        SimSession session(Machine(machine), 0, 9, totalSpin, totalSpin != 0, ChunkRandom(21, 0));
        if (report == &full) session.EvaluateEverySpin();
        session.PlayRounds(report->stats, 20000);
      }
      EXPECT_EQ(SimReportJson(shortcut).dump(), SimReportJson(full).dump()) << machine << " " << totalSpin;
    }
  }
}

// Extensions of the last column: one per landing of columns 0 to 3 after which two
// scatters have been announced.
int32_t LastColumnExtensions(const SimSpinRecord& r, int32_t scatterIndex) {
  int32_t scatters = 0, extensions = 0;
  for (int32_t c = 0; c < kReelCount - 1; ++c) {
    for (int32_t row = 0; row < kRowCount; ++row)
      scatters += r.window[static_cast<size_t>(WindowCell(c, row))] == scatterIndex;
    extensions += scatters >= 2;
  }
  return extensions;
}

TEST(SimSession, GameTimeFollowsTheTimeline) {
  const Played p = Play("Game", 1000, true, 20000);
  const int32_t scatter = Machine("Game").table.scatterIndex;
  int64_t quiet = 0, twoScatters = 0;
  for (size_t i = 0; i + 1 < p.records.size(); ++i) {
    const SimSpinRecord& r = p.records[i];
    if (r.keepCheck || r.freeSpin || r.bonus >= 3 || r.other > 0 || r.line > 0) continue;
    if (r.scatters == 0) {
      // Roll 1.35 s, lead-in 1.25 s, no continuation delay, AutoSpin 1 s.
      EXPECT_NEAR(r.gameSeconds, 3.6, 1e-9) << i;
      ++quiet;
    } else if (r.scatters == 2) {
      // Each extension holds the last column back 1.4 s; the prize keeps the delay at 1 s.
      EXPECT_NEAR(r.gameSeconds, 1.35 + 1.4 * LastColumnExtensions(r, scatter) + 1.25 + 1.0 + 1.0, 1e-9) << i;
      ++twoScatters;
    }
  }
  EXPECT_GT(quiet, 1000);
  EXPECT_GT(twoScatters, 100);
}

TEST(SimSession, BoosterWithholdsTheOtherSymbolForTwoMinutes) {
  const Played p = Play("Game", 1000, true, 20000);
  std::vector<double> start(p.records.size());
  for (size_t i = 1; i < p.records.size(); ++i) start[i] = start[i - 1] + p.records[i - 1].gameSeconds;

  int64_t boosters = 0, backAfterTwoMinutes = 0;
  for (size_t i = 0; i < p.records.size(); ++i) {
    if (p.records[i].other == 0) continue;
    ++boosters;
    for (size_t j = i + 1; j < p.records.size(); ++j) {
      const double since = start[j] - start[i];
      if (since < 120.0) {
        // The booster started after this spin began, so it still runs.
        EXPECT_FALSE(p.records[j].permissions.allowOther) << i << " -> " << j;
        EXPECT_EQ(p.records[j].other, 0) << i << " -> " << j;
      } else {
        backAfterTwoMinutes += since > 140.0 && p.records[j].permissions.allowOther;
        if (since > 140.0) break;
      }
    }
  }
  EXPECT_EQ(boosters, p.stats.features.boosters);
  EXPECT_GT(boosters, 50);
  EXPECT_GT(backAfterTwoMinutes, 0);
}

TEST(SimSession, FreeSpinSeriesPlayWithTheirDrawnSymbolAndEndWithIt) {
  const Played p = Play("Game3", -1, true, 6000);
  const SymbolTable& table = Machine("Game3").table;
  int64_t series = 0;
  for (size_t i = 0; i + 1 < p.records.size(); ++i) {
    const SimSpinRecord& r = p.records[i];
    const SimSpinRecord& next = p.records[i + 1];
    // A fresh award leaves exactly ten: on a paid spin, or on the last free spin of a series.
    const bool fresh = r.scatters >= 3 && r.freeSpinsLeft == PayData::totalFreeSpins;
    if (!r.freeSpin && r.scatters >= 3) {
      EXPECT_TRUE(fresh) << i;
    }
    if (fresh) {
      ++series;
      ASSERT_TRUE(next.freeSpin);
      ASSERT_GE(next.indexRandom, 0);
      EXPECT_EQ(table.roles[static_cast<size_t>(next.indexRandom)], TyleStyle::Normal);
    } else if (r.freeSpin && next.freeSpin) {
      EXPECT_EQ(next.indexRandom, r.indexRandom) << i;  // kept through added awards
    }
    if (r.freeSpin && r.freeSpinsLeft == 0) {
      EXPECT_FALSE(next.freeSpin);
      EXPECT_EQ(next.indexRandom, -1);
    }
    if (!r.freeSpin) {
      EXPECT_EQ(r.indexRandom, -1);
    }
  }
  EXPECT_GT(series, 20);
  EXPECT_EQ(series, p.stats.features.freeSpinAwards);
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// The reference mode plays the machine scene's own spin function; the switch to the step-by-step
// rework changes nothing in it. The fast kernel draws in another order, so it agrees with the
// reference in its figures, not in its spins.
TEST(SimReference, TheStepByStepReworkGivesTheSameReport) {
  SimOptions o;
  o.rounds = 4000;
  o.seed = 77;
  o.threads = 1;
  o.totalSpin = 0;  // profile B: features on most spins
  o.reference = true;
  const SimReport compiled = RunSimulation(Machine("Game"), o);
  UseStepByStepRework(true);
  const SimReport stepByStep = RunSimulation(Machine("Game"), o);
  UseStepByStepRework(false);
  EXPECT_EQ(SimReportJson(compiled).dump(), SimReportJson(stepByStep).dump());
  EXPECT_GT(compiled.stats.features.freeSpinAwards, 0);
  EXPECT_GT(compiled.stats.features.wheels, 0);

  o.reference = false;
  const SimReport fast = RunSimulation(Machine("Game"), o);
  EXPECT_NE(SimReportJson(fast).dump(), SimReportJson(compiled).dump());
}

}  // namespace
}  // namespace slots
