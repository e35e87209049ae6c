// The math simulator.
//
// Sections: machine and options, one spin (SimSession::PlaySpin, the hot path: no
// allocation, no virtual call, every rule a direct call), rounds and chunks, the threaded
// run, the reports.
#include "sim/simulator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "rules/payout_rules.h"
#include "rules/poker_rules.h"
#include "rules/scoring.h"
#include "rules/spin_timeline.h"
#include "rules/treasure_rules.h"

namespace slots {

// --- machine and options -----------------------------------------------------------------------

SimMachine MakeSimMachine(const MachineRules& rules, std::string name) {
  SimMachine m;
  m.name = std::move(name);
  m.table = rules.table;
  m.wheel = rules.wheel;
  m.hasWheel = rules.hasWheel && !m.wheel.empty();
  m.boosterPanels = rules.boosterPanels;
  m.soundScatterCount = rules.soundScatterCount;
  const SymbolTable& table = m.table;
  for (size_t k = 0; k < m.columnCells.size(); ++k) {
    const int32_t n = table.totalSymbols - static_cast<int32_t>(k);
    if (n < 1 || n > kMaxSymbols) continue;
    std::vector<uint32_t>& cells = m.columnCells[k];
    cells.reserve(static_cast<size_t>(n * n * n));
    for (int32_t v = 0; v < n * n * n; ++v) {
      const std::array<int32_t, kRowCount> tiles{v % n, v / n % n, v / (n * n)};
      const auto pattern = static_cast<uint32_t>(landing::PatternOf(table, tiles));
      cells.push_back(landing::Pack(tiles[0], tiles[1], tiles[2]) | pattern << 15);
    }
  }
  const auto normals =
      std::span(table.normals).first(static_cast<size_t>(std::clamp(table.normalCount, 0, kMaxSymbols)));
  for (const int32_t a : normals) {
    for (const int32_t b : normals) {
      m.pickPairs.push_back(static_cast<uint32_t>(a) * landing::kEveryRow |
                            static_cast<uint32_t>(b) * landing::kEveryRow << landing::kMaskShift);
    }
  }
  // Column 0 shows at most three Normal symbols, so the candidate lists are few: one per set of
  // shown Normals.
  std::map<uint32_t, uint32_t> listOf;  // shown Normals (bit n: table.normals[n]) -> list start
  m.blockerEntry.resize(size_t{1} << 15);
  m.symbolsOf.resize(m.blockerEntry.size());
  for (landing::Cells c = 0; c < m.blockerEntry.size(); ++c) {
    m.symbolsOf[c] = ColumnSymbols(
        std::array<int32_t, kRowCount>{landing::CellOf(c, 0), landing::CellOf(c, 1), landing::CellOf(c, 2)});
    uint32_t shown = 0;
    for (size_t n = 0; n < normals.size(); ++n) {
      for (int32_t r = 0; r < kRowCount; ++r) shown |= static_cast<uint32_t>(landing::CellOf(c, r) == normals[n]) << n;
    }
    auto [it, fresh] = listOf.try_emplace(shown, static_cast<uint32_t>(m.blockerSymbols.size()));
    if (fresh) {
      for (size_t n = 0; n < normals.size(); ++n) {
        if (((shown >> n) & 1u) == 0) m.blockerSymbols.push_back(static_cast<uint8_t>(normals[n]));
      }
    }
    const auto count = static_cast<uint32_t>(normals.size()) - static_cast<uint32_t>(std::popcount(shown));
    m.blockerEntry[c] = count | it->second << 8;
  }
  uint64_t multiple = normals.size() * normals.size();
  for (uint32_t c = 2; c < m.byCount.size(); ++c) {
    m.byCount[c] = ExactDivisor(c);
    m.byCountCubed[c] = ExactDivisor(c * c * c);
  }
  for (const uint32_t entry : m.blockerEntry) {
    const uint64_t count = entry & 0xFFu;
    if (count > 0 && multiple > 0) multiple = std::lcm(multiple, count * count * count);
    multiple = std::min<uint64_t>(multiple, uint64_t{1} << 32);  // too big: no use
  }
  const uint64_t combinations = m.columnCells[0].size();
  if (multiple > 0 && combinations * multiple <= UINT32_MAX) m.pairsAndBlocker = multiple;
  return m;
}

const char* ProfileName(SimProfile profile) {
  switch (profile) {
    case SimProfile::A: return "A";
    case SimProfile::B: return "B";
    case SimProfile::C: return "C";
  }
  return "?";
}

std::string CheckSimOptions(const SimOptions& o) {
  if (o.rounds < 0) return "--spins: must be 0 or more, got " + std::to_string(o.rounds);
  if (o.threads < 0) return "--threads: must be 0 (one per core) or more, got " + std::to_string(o.threads);
  if (o.betIndex < 0 || o.betIndex >= kBetRungs) {
    return "--bet: the rung must be 0 to " + std::to_string(kBetRungs - 1) + ", got " + std::to_string(o.betIndex);
  }
  if (o.lanes < 1 || o.lanes > kPaylineCount) {
    return "--lines: must be 1 to " + std::to_string(kPaylineCount) + ", got " + std::to_string(o.lanes);
  }
  if (o.chunkRounds < 1) return "chunk size: must be 1 or more, got " + std::to_string(o.chunkRounds);
  if (o.gamble != "none" && BetMultiplier(o.gamble, PokerType::Diamonds) < 0) {
    return "--gamble: must be none, red, black, diamonds, hearts, spade or clubs, got \"" + o.gamble + "\"";
  }
  return {};
}

void SimStats::Merge(const SimStats& o) {
  rounds += o.rounds;
  spins += o.spins;
  freeSpins += o.freeSpins;
  hits += o.hits;
  parts.line.Merge(o.parts.line);
  parts.scatter.Merge(o.parts.scatter);
  parts.freeSpins.Merge(o.parts.freeSpins);
  parts.wheel.Merge(o.parts.wheel);
  parts.pick.Merge(o.parts.pick);
  parts.risk.Merge(o.parts.risk);
  parts.total.Merge(o.parts.total);
  features.treasurePicks += o.features.treasurePicks;
  features.chestsOpened += o.features.chestsOpened;
  gamble.gambles += o.gamble.gambles;
  gamble.won += o.gamble.won;
  gamble.gambled += o.gamble.gambled;
  gamble.net += o.gamble.net;
  spinWin.Merge(o.spinWin);
  for (size_t p = 0; p < profileRounds.size(); ++p) {
    profileRounds[p] += o.profileRounds[p];
    profileTotal[p].Merge(o.profileTotal[p]);
  }
  features.freeSpinAwards += o.features.freeSpinAwards;
  features.addedAwards += o.features.addedAwards;
  features.boosters += o.features.boosters;
  features.wheels += o.features.wheels;
  features.fiveWildLines += o.features.fiveWildLines;
  features.bigWins += o.features.bigWins;
  largestSpinWin = std::max(largestSpinWin, o.largestSpinWin);
  largestRoundWin = std::max(largestRoundWin, o.largestRoundWin);
  gameMicros += o.gameMicros;
}

double StandardDeviation(const SimSum& s, int64_t rounds) {
  if (rounds < 2) return 0.0;
  const double n = static_cast<double>(rounds);
  const double mean = s.sum / n;
  const double variance = std::max(0.0, (s.sumSq - n * mean * mean) / (n - 1.0));
  return std::sqrt(variance);
}

SimEstimate EstimateMean(const SimSum& s, int64_t rounds) {
  if (rounds <= 0) return {};
  const double mean = s.sum / static_cast<double>(rounds);
  const double half = 1.96 * StandardDeviation(s, rounds) / std::sqrt(static_cast<double>(rounds));
  return {mean, mean - half, mean + half};
}

// --- one spin ----------------------------------------------------------------------------------

namespace {

constexpr int64_t Micros(double seconds) { return static_cast<int64_t>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5)); }

// Chunks after the first start their lifetime count at their first round's index; beyond
// this the profile (C) cannot change, and the count stays clear of overflow.
constexpr int64_t kTotalSpinCeiling = int64_t{1} << 30;

uint64_t SplitMix64(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

ExactDivisor::ExactDivisor(uint32_t divisor) : d(std::max(divisor, 2u)), m(UINT64_MAX / d + 1) {
  assert(divisor >= 2 && "ExactDivisor: divisor out of range");
}

Random ChunkRandom(uint64_t seed, int64_t chunk) {
  const auto k = static_cast<uint64_t>(chunk);
  return Random(SplitMix64(seed ^ SplitMix64(k)), k);
}

struct SimSession::SpinCredits {
  double line = 0;
  double scatter = 0;
  double wheel = 0;
  bool freeSpin = false;
  bool wheelOpens = false;
  bool credited = false;  // any of the three is not 0
};

namespace {

// Where the simulator's landings take their replacement picks. A column's value holds its
// three cells and the landing's first two RandomType picks (SimMachine::pickPairs); a landing
// needing more draws the rest in turn. The line blocker's three picks among its candidates are
// one number over all their combinations: part of column 1's value where it holds them
// (SimMachine::pairsAndBlocker), else a draw of their own. The RandomType picks the rework
// makes before them are all overwritten and, independent of everything else, not drawn.
struct SimPicks {
  const SimMachine& machine;
  Random& random;
  uint32_t firstTwo = 0;       // the column's SimMachine::pickPairs entry
  landing::Cells column0 = 0;  // column 0's final cells, once landed
  bool blockerDrawn = false;   // the line blocker's picks come from blockerValue
  uint32_t blockerValue = 0;   // uniform below SimMachine::pairsAndBlocker

  uint32_t FirstTwo(int32_t) const { return firstTwo; }
  int32_t Next() { return RandomType(machine.table, random); }
  landing::Cells Blocker(const landing::Run&, int32_t) {
    const uint32_t entry = machine.blockerEntry[column0];
    const uint32_t count = entry & 0xFFu;
    assert(count > 0 && "SimPicks: no candidate for the line blocker");
    const uint8_t* candidates = machine.blockerSymbols.data() + (entry >> 8);
    if (count == 1) return candidates[0] * landing::kEveryRow;  // nothing to draw (four Normals at least: count >= 1)
    // count^3 divides pairsAndBlocker, so its remainder is uniform too.
    assert((!blockerDrawn || machine.pairsAndBlocker % (count * count * count) == 0) &&
           "SimPicks: blocker value too coarse");
    const uint32_t v =
        blockerDrawn ? machine.byCountCubed[count].Remainder(blockerValue) : random.Below(count * count * count);
    const ExactDivisor& byCount = machine.byCount[count];
    const uint32_t q = byCount.Quotient(v);
    const uint32_t q2 = byCount.Quotient(q);
    return landing::Pack(candidates[v - q * count], candidates[q - q2 * count], candidates[q2]);
  }
};

}  // namespace

SimSession::SimSession(const SimMachine& machine, int32_t betIndex, int32_t lanes, int32_t firstTotalSpin,
                       bool fixedTotalSpin, Random random)
    : machine_(machine),
      random_(std::move(random)),
      bet_(static_cast<double>(PayData::betline[static_cast<size_t>(std::clamp(betIndex, 0, kBetRungs - 1))])),
      totalBet_(bet_ * std::clamp(lanes, 1, kPaylineCount)),
      lanes_(std::clamp(lanes, 1, kPaylineCount)),
      betIndex_(std::clamp(betIndex, 0, kBetRungs - 1)),
      totalSpin_(firstTotalSpin),
      fixedTotalSpin_(fixedTotalSpin) {
  // Every landing draws its replacements among the Normal symbols, and the line blocker among
  // those column 0 does not show, which four Normals always leave (as machine files require).
  const auto cube = [](size_t n) { return n * n * n; };
  const auto n = static_cast<size_t>(std::max(machine.table.totalSymbols, 0));
  if (n < 2 || n > static_cast<size_t>(kMaxSymbols) || machine.table.normalCount < 4 ||
      machine.columnCells[0].size() != cube(n) || machine.columnCells[1].size() != cube(n - 1)) {
    throw std::invalid_argument("SimSession: the machine needs up to " + std::to_string(kMaxSymbols) +
                                " symbols, four of them Normal (made by MakeSimMachine)");
  }
  const auto normals = static_cast<uint32_t>(machine.table.normalCount);
  pairs_ = ExactDivisor(normals * normals);
  for (size_t k = 0; k < columnCells_.size(); ++k) columnCells_[k] = machine.columnCells[k].data();
  const auto middle = static_cast<uint32_t>(machine.columnCells[0].size());
  const auto edge = static_cast<uint32_t>(machine.columnCells[1].size());
  const auto spanDraw = [](uint32_t span) { return SpanDraw{span, Random::BelowThreshold(span)}; };
  for (int32_t c = 0; c < kReelCount; ++c) {
    const bool blocker = c == 1 && machine.pairsAndBlocker > 0;
    const uint32_t radix = blocker ? static_cast<uint32_t>(machine.pairsAndBlocker) : normals * normals;
    // Below 2^25 (32^3 combinations times 30^2 pairs at most), or as MakeSimMachine checked.
    columnDraw_[static_cast<size_t>(c)] = spanDraw((c == 0 || c == kReelCount - 1 ? edge : middle) * radix);
    radix_[static_cast<size_t>(c)] = ExactDivisor(radix);
  }
  blockerInColumn1_ = machine.pairsAndBlocker > 0;
  const uint32_t edgeSpan = columnDraw_[0].span;
  pairEdges_ = uint64_t{edgeSpan} * edgeSpan <= UINT32_MAX;
  edgeSpan_ = ExactDivisor(edgeSpan);
  if (pairEdges_) edgePair_ = spanDraw(edgeSpan * edgeSpan);
  for (uint32_t bits = 0; bits < runs_.size(); ++bits)
    runs_[bits] = landing::RunFor(PermissionsOf(bits), machine.table);
  // Game time from the spin's start to the last column's landing, by its anticipation
  // extensions (the last column takes one from each earlier column at most), and the lead-in
  // without an expansion.
  for (int32_t e = 0; e < kReelCount; ++e)
    landingMicros_[static_cast<size_t>(e)] = Micros(ColumnLandingSeconds(kReelCount - 1, e));
  plainLeadInMicros_ = Micros(LeadInSeconds(LeadInPlan{}));
  unit_ = 1.0 / totalBet_;
  // The first instant, in whole microseconds after the start as the clock counts them, at which
  // the booster's counter is down to 0: the counter only falls, so a search finds it.
  if (machine.boosterPanels > 0) {
    int64_t low = 0, high = int64_t{1} << 40;
    while (low < high) {
      const int64_t mid = low + (high - low) / 2;
      if (BoosterTimeCounter(static_cast<double>(mid) * 1e-6, machine.boosterPanels) > 0.0f) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    boosterActiveMicros_ = low;
  }
  // A quiet spin (see PlaySpin) wins nothing and starts nothing; only its scatters (none or
  // one) reach the continuation delay.
  for (int32_t scatters = 0; scatters < 2; ++scatters) {
    const float delay = ContinuationDelay({0, scatters, 0, 0, false, 0.0});
    quietAfterMicros_[static_cast<size_t>(scatters)] =
        Micros(AfterEvaluationSeconds(CountUpShow::None, delay, false, 0.0f));
  }
}

inline SimSession::SpinCredits SimSession::PlaySpin(SimStats& stats, SimSpinRecord* record) {
  const SymbolTable& table = machine_.table;
  SpinCredits credits;

  // Spin: the permission draw, then the count of the spin.
  const int32_t totalSpin = totalSpin_;
  // The permission draw only asks whether the booster's counter is above 0, which it is for
  // boosterActiveMicros_ after its start (worked out from BoosterTimeCounter); its own value
  // stands for any positive one.
  const bool boosterRuns = boosterStarted_ & (now_ - boosterStart_ < boosterActiveMicros_);
  const float timeCounter = boosterRuns ? kBoosterSeconds : 0.0f;
  const uint32_t permissions = RandomStateBits(totalSpin, timeCounter, series_.left, random_);
  if (!fixedTotalSpin_ && totalSpin != -1 && totalSpin != INT32_MAX) ++totalSpin_;

  // The roll: every visible cell a fresh draw, each column reworked as it lands, the spin's
  // landing run kept here rather than in a state rebuilt for every column. A later column
  // whose anticipation flag a landing set still has steps to go (columns land in order, at
  // least five steps apart), so it takes the extension and clears the flag; the columns up to
  // the landing one never read theirs again, so all of them are clear at every landing, and
  // each landing of columns 0 to 3 that holds the later columns back extends the last one.
  //
  // The landing programs cover every landing of a spin played from its first column: the
  // cells are symbols of the table, and each landing keeps the counts within their limits and
  // announces every scatter it keeps (asserted, and tested against the full rework).
  landing::Run run = runs_[permissions];
  Window& window = window_;
  int32_t lastColumnExtensions = 0;
  SimPicks picks{machine_, random_};
  picks.blockerDrawn = blockerInColumn1_;
  std::array<landing::Cells, kReelCount> columns{};
  // Every column's value first, two columns to a draw where their spans allow: the values are
  // independent of everything else, so drawing them early changes no odds.
  std::array<uint32_t, kReelCount> value;
  const auto draw = [this](const SpanDraw& d) { return random_.Below(d.span, d.threshold); };
  if (pairEdges_) {
    const uint32_t both = draw(edgePair_);
    value[0] = edgeSpan_.Quotient(both);
    value[4] = both - value[0] * edgeSpan_.d;
  } else {
    value[0] = draw(columnDraw_[0]);
    value[4] = draw(columnDraw_[4]);
  }
  value[1] = draw(columnDraw_[1]);
  value[2] = draw(columnDraw_[2]);
  value[3] = draw(columnDraw_[3]);
#pragma GCC unroll 5
  for (int32_t c = 0; c < kReelCount; ++c) {
    // A column's value: one of every combination of its three cells and of the landing's first
    // two replacement picks (three independent uniform cells and two independent uniform
    // Normal symbols, which the landing uses only if its program replaces cells), and for
    // column 1 possibly the line blocker's picks.
    const size_t edge = (c == 0 || c == kReelCount - 1) ? 1 : 0;
    const ExactDivisor& radix = radix_[static_cast<size_t>(c)];
    const uint32_t combination = radix.Quotient(value[static_cast<size_t>(c)]);
    const uint32_t rest = value[static_cast<size_t>(c)] - combination * radix.d;
    assert(combination == value[static_cast<size_t>(c)] / radix.d && "SimSession: division inexact");
    if (c == 1) {
      picks.blockerValue = rest;
      picks.firstTwo = machine_.pickPairs[pairs_.Remainder(rest)];
    } else {
      picks.firstTwo = machine_.pickPairs[rest];
    }
    const uint32_t entry = columnCells_[edge][combination];
    const bool lineBlocker = run.stripWilds & (c == 1) & (series_.indexRandom == -1);
    const landing::Cells landed = entry & landing::kColumnMask;
    assert(landing::Covers(run, landing::LaneCount(run.landed, TyleStyle::Scatter), table,
                           std::array<int32_t, kRowCount>{landing::CellOf(landed, 0), landing::CellOf(landed, 1),
                                                          landing::CellOf(landed, 2)},
                           lineBlocker, true) &&
           "SimSession: a landing the programs do not cover");
    columns[static_cast<size_t>(c)] =
        landing::Land(run, c, lineBlocker, landed, static_cast<int32_t>(entry >> 15), picks);
    if (c == 0) picks.column0 = columns[0];  // the line blocker's
    if (c < kReelCount - 1)
      lastColumnExtensions += landing::HoldsLaterColumnsBack(landing::LaneCount(run.landed, TyleStyle::Scatter));
  }
  const int64_t landedAt = now_ + landingMicros_[static_cast<size_t>(std::min(lastColumnExtensions, kReelCount - 1))];

  // A quiet spin: a paid spin (so no series runs and nothing expands) whose window no line can
  // pay, with fewer than two scatters, no Other and no wheel. Most spins are quiet; their
  // evaluation pays nothing, starts nothing and waits the plain continuation.
  const auto unpack = [&columns](int32_t c, int32_t* cells) {
    for (int32_t r = 0; r < kRowCount; ++r) cells[r] = landing::CellOf(columns[static_cast<size_t>(c)], r);
  };
  const WindowCensus landedCensus = CensusOfRoles(run.landed);
  const bool quiet =
      shortcutQuiet_ & (series_.left == 0) & (landedCensus.scatters < 2) & (landedCensus.others == 0) &
      (!machine_.hasWheel | (landedCensus.totalBonus < 3)) &
      CannotPay(machine_.symbolsOf[columns[0]], machine_.symbolsOf[columns[1]], false, series_.indexRandom, table);
  // The window is written out only when read: by the evaluation or a record.
  if (!quiet || record) {
    for (int32_t c = 0; c < kReelCount; ++c) unpack(c, window.data() + WindowCell(c, 0));
  }
  if (quiet) {
    assert(series_.indexRandom == -1 && "SimSession: an expanding symbol outside a series");
    const int64_t next = landedAt + plainLeadInMicros_ + quietAfterMicros_[static_cast<size_t>(landedCensus.scatters)];
    stats.gameMicros += next - now_;
    ++stats.spins;
    if (record) {
      record->totalSpin = totalSpin;
      record->permissions = PermissionsOf(permissions);
      record->window = window;
      record->scatters = landedCensus.scatters;
      record->bonus = landedCensus.totalBonus;
      record->stake = totalBet_;
      record->gameSeconds = static_cast<double>(next - now_) * 1e-6;
    }
    now_ = next;
    return credits;
  }

  // The evaluation: the machine's own rules, from the lead-in on.
  SpinEvaluation& e = eval_;
  EvaluateSpin(machine_, lanes_, bet_, totalBet_, series_, window, run.landed, random_, e);
  assert(!e.leadInAward ||
         !IsFreshAward(e.series.left + (e.freeSpin ? 1 : 0) - (e.award ? PayData::totalFreeSpins : 0)));
  const int64_t evaluation = landedAt + (e.leadIn.expand ? Micros(LeadInSeconds(e.leadIn)) : plainLeadInMicros_);
  const int64_t next =
      evaluation + Micros(AfterEvaluationSeconds(e.countUp, e.continuationDelay, e.wheelOpens, e.wheelSeconds));
  stats.gameMicros += next - now_;
  if (record) {
    record->totalSpin = totalSpin;
    record->permissions = PermissionsOf(permissions);
    record->gameSeconds = static_cast<double>(next - now_) * 1e-6;
  }
  now_ = next;
  return Book(stats, e, evaluation, record);
}

inline SimSession::SpinCredits SimSession::Book(SimStats& stats, const SpinEvaluation& e, int64_t evaluation,
                                                SimSpinRecord* record) {
  SpinCredits credits;
  series_ = e.series;
  ++stats.spins;
  if (e.freeSpin) {
    credits.freeSpin = true;
    ++stats.freeSpins;
  }
  stats.features.addedAwards += e.leadInAward;
  if (e.award) {
    if (e.freshAward) {
      ++stats.features.freeSpinAwards;
    } else {
      ++stats.features.addedAwards;
    }
  }
  if (e.boosters > 0) {
    stats.features.boosters += e.boosters;
    boosterStarted_ = true;
    boosterStart_ = evaluation;
  }
  if (e.countUp == CountUpShow::BigWin) ++stats.features.bigWins;
  if (e.jackpot) ++stats.features.fiveWildLines;
  if (e.wheelOpens) ++stats.features.wheels;
  credits.line = e.lineWin;
  credits.scatter = e.scatterPrize;
  credits.wheel = e.wheelReward;
  credits.wheelOpens = e.wheelOpens;
  credits.credited = (credits.line != 0) | (credits.scatter != 0) | (credits.wheel != 0);
  if (credits.line + credits.scatter + credits.wheel > 0) ++stats.hits;
  if (record) {
    record->window = e.window;
    record->keepCheck = e.keepCheck;
    record->indexRandom = e.indexRandom;
    record->scatters = e.census.scatters;
    record->bonus = e.census.totalBonus;
    record->other = e.census.others;
    record->jackpot = e.jackpot;
    record->freeSpin = e.freeSpin;
    record->freeSpinsLeft = e.series.left;
    record->stake = e.freeSpin ? 0.0 : totalBet_;
    record->line = credits.line;
    record->scatter = credits.scatter;
    record->wheel = credits.wheel;
  }
  return credits;
}

SimSession::SpinCredits SimSession::PlayDecidedSpin(SimStats& stats, SimSpinRecord* record) {
  SpinState state;
  state.balance = 1e300;  // the simulator does not model the balance
  state.totalSpin = totalSpin_;
  state.betIndex = betIndex_;
  state.lanes = lanes_;
  const bool boosterRuns = boosterStarted_ & (now_ - boosterStart_ < boosterActiveMicros_);
  state.boosterSeconds = boosterRuns ? kBoosterSeconds : 0.0f;
  state.series = series_;
  SpinOutcome& outcome = decided_;
  DecideSpin(machine_, state, random_, outcome);
  if (!fixedTotalSpin_) totalSpin_ = outcome.after.totalSpin;
  const int64_t landedAt =
      now_ + landingMicros_[static_cast<size_t>(std::min(outcome.extensions[kReelCount - 1], kReelCount - 1))];
  const SpinEvaluation& e = outcome.eval;
  const int64_t evaluation = landedAt + Micros(LeadInSeconds(e.leadIn));
  const int64_t next =
      evaluation + Micros(AfterEvaluationSeconds(e.countUp, e.continuationDelay, e.wheelOpens, e.wheelSeconds));
  stats.gameMicros += next - now_;
  if (record) {
    record->totalSpin = outcome.totalSpin;
    record->permissions = outcome.permissions;
    record->gameSeconds = static_cast<double>(next - now_) * 1e-6;
  }
  now_ = next;
  return Book(stats, e, evaluation, record);
}

// --- rounds and chunks -------------------------------------------------------------------------

inline void SimSession::PlayOneRound(SimStats& stats, std::vector<SimSpinRecord>* records) {
  assert(series_.left == 0 && "SimSession: a round starts with a paid spin");
  const auto profile = static_cast<size_t>(ProfileOf(totalSpin_));
  const double unit = unit_;
  double line = 0, scatter = 0, freeSpins = 0, wheel = 0, pick = 0, risk = 0;
  bool credited = false;
  do {
    SimSpinRecord* record = nullptr;
    if (records) record = &records->emplace_back();
    const SpinCredits c = reference_ ? PlayDecidedSpin(stats, record) : PlaySpin(stats, record);
    // The scene offers the risk game for a paid spin's win of lines and scatters that opens no
    // wheel and starts no free spins; a wheel's spin earns a treasure pick.
    if (c.wheelOpens) {
      pick += PlayPick(stats, record);
      credited = true;
    } else if (!gamble_.empty() && !c.freeSpin && series_.left == 0 && c.line + c.scatter > 0) {
      risk += PlayGamble(c.line + c.scatter, stats, record);
      credited = true;
    }
    // Most spins credit nothing, and adding zeros changes no sum: skip them.
    if (c.credited) {
      credited = true;
      if (c.freeSpin) {
        freeSpins += c.line + c.scatter;
      } else {
        line += c.line;
        scatter += c.scatter;
      }
      wheel += c.wheel;
      const double spinWin = (c.line + c.scatter + c.wheel) * unit;
      stats.spinWin.Add(spinWin);
      stats.largestSpinWin = std::max(stats.largestSpinWin, spinWin);
    }
  } while (series_.left > 0);

  ++stats.profileRounds[profile];
  ++stats.rounds;
  if (!credited || ((line == 0) & (scatter == 0) & (freeSpins == 0) & (wheel == 0) & (pick == 0) & (risk == 0))) return;
  const double total = (line + scatter + freeSpins + wheel + pick + risk) * unit;
  stats.parts.line.Add(line * unit);
  stats.parts.scatter.Add(scatter * unit);
  stats.parts.freeSpins.Add(freeSpins * unit);
  stats.parts.wheel.Add(wheel * unit);
  if (pick != 0) stats.parts.pick.Add(pick * unit);
  if (risk != 0) stats.parts.risk.Add(risk * unit);
  stats.parts.total.Add(total);
  stats.profileTotal[profile].Add(total);
  stats.largestRoundWin = std::max(stats.largestRoundWin, total);
}

void SimSession::PlayRound(SimStats& stats, std::vector<SimSpinRecord>* records) { PlayOneRound(stats, records); }

void SimSession::SetBonusRandom(Random random) {
  const uint64_t riskSeed = (uint64_t{random.NextU32()} << 32) | random.NextU32();
  riskRandom_.Seed(riskSeed, 6);
  pickRandom_ = std::move(random);
}

void SimSession::SetGamble(std::string_view bet) { gamble_ = bet == "none" ? std::string() : std::string(bet); }

double SimSession::PlayPick(SimStats& stats, SimSpinRecord* record) {
  const std::vector<int32_t> chests =
      DecideTreasurePick(kTreasureChests, static_cast<uint64_t>(bet_), lanes_, pickRandom_);
  double credits = 0;
  for (const int32_t c : chests) credits += c;
  ++stats.features.treasurePicks;
  stats.features.chestsOpened += static_cast<int64_t>(chests.size());
  if (record) {
    record->chests = static_cast<int32_t>(chests.size());
    record->pick = credits;
  }
  return credits;
}

double SimSession::PlayGamble(double win, SimStats& stats, SimSpinRecord* record) {
  // The deck the game deals from: thirteen cards of each suit (the "Cards/" pictures).
  static constexpr auto kDeck = [] {
    std::array<PokerType, 52> deck{};
    for (size_t i = 0; i < deck.size(); ++i) deck[i] = static_cast<PokerType>(i / 13);
    return deck;
  }();
  const RiskState state{win, 0, 0};
  const RiskDeal deal = DecideRiskDeal(state, gamble_, kDeck, riskRandom_);
  double net = deal.balanceChange;
  // One bet a win: a winning card is collected at once.
  if (deal.multiplier > 0 && !deal.closes) net += RiskCollectCredit(deal.after);
  ++stats.gamble.gambles;
  stats.gamble.won += deal.multiplier > 0;
  stats.gamble.gambled += win;
  stats.gamble.net += net;
  if (record) {
    record->gambled = win;
    record->risk = net;
  }
  return net;
}

void SimSession::PlayRounds(SimStats& stats, int64_t rounds) {
  for (int64_t i = 0; i < rounds; ++i) PlayOneRound(stats, nullptr);
}

namespace {

int64_t ChunkCount(const SimOptions& o) { return (o.rounds + o.chunkRounds - 1) / o.chunkRounds; }

int64_t ChunkSize(const SimOptions& o, int64_t chunk) {
  return std::min(o.chunkRounds, o.rounds - chunk * o.chunkRounds);
}

SimStats PlayChunk(const SimMachine& machine, const SimOptions& o, int64_t chunk) {
  const int64_t first = chunk * o.chunkRounds;
  const int64_t rounds = ChunkSize(o, chunk);
  const bool fixed = o.totalSpin.has_value();
  const int32_t firstTotalSpin = fixed ? *o.totalSpin : static_cast<int32_t>(std::min(first, kTotalSpinCeiling));
  SimSession session(machine, o.betIndex, o.lanes, firstTotalSpin, fixed, ChunkRandom(o.seed, chunk));
  session.SetGamble(o.gamble);
  session.SetBonusRandom(ChunkRandom(o.seed ^ 0x7e5a5e5ull, chunk));
  if (o.reference) session.DecideEverySpin();
  SimStats stats;
  session.PlayRounds(stats, rounds);
  return stats;
}

int32_t ThreadCount(const SimOptions& o, int64_t chunks) {
  int64_t threads = o.threads;
  if (threads <= 0) threads = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int32_t>(std::clamp<int64_t>(std::min(threads, chunks), 1, 1024));
}

}  // namespace

// --- the threaded run --------------------------------------------------------------------------

SimReport RunSimulation(const SimMachine& machine, const SimOptions& o, const SimProgress& progress) {
  assert(CheckSimOptions(o).empty() && "RunSimulation: options rejected by CheckSimOptions");
  const auto start = std::chrono::steady_clock::now();
  SimReport report;
  report.machine = machine.name;
  report.options = o;
  report.bet = static_cast<double>(PayData::betline[static_cast<size_t>(std::clamp(o.betIndex, 0, kBetRungs - 1))]);
  report.totalBet = report.bet * std::clamp(o.lanes, 1, kPaylineCount);

  const int64_t chunks = ChunkCount(o);
  const int32_t threads = ThreadCount(o, chunks);
  if (threads == 1) {
    for (int64_t k = 0; k < chunks; ++k) {
      report.stats.Merge(PlayChunk(machine, o, k));
      if (progress) progress(std::min(o.rounds, (k + 1) * o.chunkRounds), o.rounds);
    }
  } else {
    // The workers take chunks in order and leave their results in a ring; this thread merges
    // them in chunk order as they complete. A worker waits only when the chunk it would take
    // next is a whole ring ahead of the merge, which keeps memory bounded on any run.
    const int64_t ring = static_cast<int64_t>(threads) * 8;
    std::vector<SimStats> results(static_cast<size_t>(ring));
    std::vector<bool> ready(static_cast<size_t>(ring), false);
    std::mutex mutex;
    std::condition_variable changed;
    int64_t next = 0;    // the next chunk to take
    int64_t merged = 0;  // chunks merged so far
    const auto slot = [ring](int64_t k) { return static_cast<size_t>(k % ring); };

    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int32_t t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (;;) {
          int64_t k = 0;
          {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return next >= chunks || next - merged < ring; });
            if (next >= chunks) return;
            k = next++;
          }
          SimStats stats = PlayChunk(machine, o, k);
          {
            std::lock_guard lock(mutex);
            results[slot(k)] = stats;
            ready[slot(k)] = true;
          }
          changed.notify_all();
        }
      });
    }
    while (merged < chunks) {
      {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return ready[slot(merged)]; });
        while (merged < chunks && ready[slot(merged)]) {
          report.stats.Merge(results[slot(merged)]);
          ready[slot(merged)] = false;
          ++merged;
        }
      }
      changed.notify_all();
      if (progress) progress(std::min(o.rounds, merged * o.chunkRounds), o.rounds);
    }
    for (std::thread& t : pool) t.join();
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

// --- reports -----------------------------------------------------------------------------------

namespace {

using Json = nlohmann::ordered_json;

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

Json EstimateJson(const SimEstimate& e) { return Json{{"value", e.value}, {"low", e.low}, {"high", e.high}}; }

std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string Percent(const SimEstimate& e) {
  return fmt::format("{:8.2f} %   [{:.2f}, {:.2f}]", 100 * e.value, 100 * e.low, 100 * e.high);
}

std::string OneIn(int64_t count, int64_t of) {
  if (count <= 0) return "never";
  return fmt::format("1 in {:.1f}", static_cast<double>(of) / static_cast<double>(count));
}

std::string ProfileText(const SimOptions& o) {
  if (!o.totalSpin) return "lifetime spin count grows from 0 (a new player: profile B for 101 spins, then C)";
  return fmt::format("lifetime spin count fixed at {} (profile {})", *o.totalSpin,
                     ProfileName(ProfileOf(*o.totalSpin)));
}

}  // namespace

std::string FormatSimReport(const SimReport& r) {
  const SimStats& s = r.stats;
  const SimOptions& o = r.options;
  std::string out;
  out += fmt::format("Machine {}: rung {} ({} per line), {} lines, total bet {}\n", r.machine, o.betIndex,
                     Grouped(static_cast<int64_t>(r.bet)), o.lanes, Grouped(static_cast<int64_t>(r.totalBet)));
  out += fmt::format("Profile: {}\n", ProfileText(o));
  const double spinsPerSecond = Ratio(static_cast<double>(s.spins), r.seconds);
  out += fmt::format("Seed {}: {} paid spins and {} free spins, {:.2f} s ({:.2f} million spins per second)\n\n", o.seed,
                     Grouped(s.rounds), Grouped(s.freeSpins), r.seconds, spinsPerSecond / 1e6);

  out += "Return to player (per stake)         value     95 % interval\n";
  out += "  line wins                     " + Percent(EstimateMean(s.parts.line, s.rounds)) + "\n";
  out += "  two-scatter prize             " + Percent(EstimateMean(s.parts.scatter, s.rounds)) + "\n";
  out += "  free spins                    " + Percent(EstimateMean(s.parts.freeSpins, s.rounds)) + "\n";
  out += "  wheel                         " + Percent(EstimateMean(s.parts.wheel, s.rounds)) + "\n";
  out += "  treasure pick                 " + Percent(EstimateMean(s.parts.pick, s.rounds)) + "\n";
  out += "  gamble (net)                  " + Percent(EstimateMean(s.parts.risk, s.rounds)) + "\n";
  out += "  total                         " + Percent(EstimateMean(s.parts.total, s.rounds)) + "\n\n";

  const double sd = StandardDeviation(s.parts.total, s.rounds);
  out += fmt::format("Hit frequency (spins with a credit)      {:.2f} %\n",
                     100 * Ratio(static_cast<double>(s.hits), static_cast<double>(s.spins)));
  out += fmt::format(
      "Standard deviation per paid spin         {:.3f} total bets (with its free spins and wheels; "
      "{:.3f} per single spin)\n",
      sd, StandardDeviation(s.spinWin, s.spins));
  out += fmt::format("Volatility index (1.96 x sd)             {:.3f}\n", 1.96 * sd);
  out += fmt::format(
      "Largest win                              {:.2f} total bets in one spin, {:.2f} in one paid "
      "spin with its free spins\n",
      s.largestSpinWin, s.largestRoundWin);
  out += fmt::format("Game time per spin                       {:.3f} s ({:.3f} s per paid spin)\n\n",
                     Ratio(static_cast<double>(s.gameMicros) * 1e-6, static_cast<double>(s.spins)),
                     Ratio(static_cast<double>(s.gameMicros) * 1e-6, static_cast<double>(s.rounds)));

  out += "Features                      count        how often (paid spins)\n";
  const auto feature = [&](const char* name, int64_t count) {
    out += fmt::format("  {:<26}{:>12}   {}\n", name, Grouped(count), OneIn(count, s.rounds));
  };
  feature("free-spin awards", s.features.freeSpinAwards);
  feature("added awards", s.features.addedAwards);
  feature("boosters", s.features.boosters);
  feature("wheels", s.features.wheels);
  feature("five-wild lines (jackpot)", s.features.fiveWildLines);
  feature("big wins", s.features.bigWins);
  feature("treasure picks", s.features.treasurePicks);
  if (o.gamble != "none") {
    out +=
        fmt::format("\nGamble on {}: {} wins gambled, {} won ({:.2f} %); net {} on {} gambled ({:.4f} of the amount)\n",
                    o.gamble, Grouped(s.gamble.gambles), Grouped(s.gamble.won),
                    100 * Ratio(static_cast<double>(s.gamble.won), static_cast<double>(s.gamble.gambles)),
                    Grouped(static_cast<int64_t>(s.gamble.net)), Grouped(static_cast<int64_t>(s.gamble.gambled)),
                    Ratio(s.gamble.net, s.gamble.gambled));
  }

  out += "\nBy profile of the paid spin    paid spins    return    95 % interval\n";
  for (int32_t p = 0; p < kSimProfiles; ++p) {
    const auto i = static_cast<size_t>(p);
    const int64_t n = s.profileRounds[i];
    if (n == 0) {
      out += fmt::format("  {}                       {:>14}    -\n", ProfileName(static_cast<SimProfile>(p)), 0);
      continue;
    }
    const SimEstimate e = EstimateMean(s.profileTotal[i], n);
    out += fmt::format("  {}                       {:>14}{}\n", ProfileName(static_cast<SimProfile>(p)), Grouped(n),
                       Percent(e));
  }
  return out;
}

Json SimReportJson(const SimReport& r) {
  const SimStats& s = r.stats;
  const SimOptions& o = r.options;
  const double sd = StandardDeviation(s.parts.total, s.rounds);
  Json profiles = Json::object();
  for (int32_t p = 0; p < kSimProfiles; ++p) {
    const auto i = static_cast<size_t>(p);
    profiles[ProfileName(static_cast<SimProfile>(p))] = Json{
        {"paidSpins", s.profileRounds[i]}, {"rtp", EstimateJson(EstimateMean(s.profileTotal[i], s.profileRounds[i]))}};
  }
  return Json{
      {"machine", r.machine},
      {"seed", o.seed},
      {"betRung", o.betIndex},
      {"bet", r.bet},
      {"lines", o.lanes},
      {"totalBet", r.totalBet},
      {"totalSpin", o.totalSpin ? Json(*o.totalSpin) : Json(nullptr)},
      {"chunkRounds", o.chunkRounds},
      {"paidSpins", s.rounds},
      {"freeSpins", s.freeSpins},
      {"spins", s.spins},
      {"rtp", Json{{"line", EstimateJson(EstimateMean(s.parts.line, s.rounds))},
                   {"scatter", EstimateJson(EstimateMean(s.parts.scatter, s.rounds))},
                   {"freeSpins", EstimateJson(EstimateMean(s.parts.freeSpins, s.rounds))},
                   {"wheel", EstimateJson(EstimateMean(s.parts.wheel, s.rounds))},
                   {"pick", EstimateJson(EstimateMean(s.parts.pick, s.rounds))},
                   {"risk", EstimateJson(EstimateMean(s.parts.risk, s.rounds))},
                   {"total", EstimateJson(EstimateMean(s.parts.total, s.rounds))}}},
      {"hitFrequency", Ratio(static_cast<double>(s.hits), static_cast<double>(s.spins))},
      {"sdPerPaidSpin", sd},
      {"sdPerSpin", StandardDeviation(s.spinWin, s.spins)},
      {"volatilityIndex", 1.96 * sd},
      {"features", Json{{"freeSpinAwards", s.features.freeSpinAwards},
                        {"addedAwards", s.features.addedAwards},
                        {"boosters", s.features.boosters},
                        {"wheels", s.features.wheels},
                        {"fiveWildLines", s.features.fiveWildLines},
                        {"bigWins", s.features.bigWins},
                        {"treasurePicks", s.features.treasurePicks},
                        {"chestsOpened", s.features.chestsOpened}}},
      {"gamble", Json{{"bet", o.gamble},
                      {"gambles", s.gamble.gambles},
                      {"won", s.gamble.won},
                      {"gambled", s.gamble.gambled},
                      {"net", s.gamble.net},
                      {"netPerGambled", Ratio(s.gamble.net, s.gamble.gambled)}}},
      {"largestWin", Json{{"spin", s.largestSpinWin}, {"paidSpinWithFreeSpins", s.largestRoundWin}}},
      {"gameSecondsPerSpin", Ratio(static_cast<double>(s.gameMicros) * 1e-6, static_cast<double>(s.spins))},
      {"profiles", profiles},
  };
}

}  // namespace slots
