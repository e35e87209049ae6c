// The math simulator: plays a machine's spins with the same rule functions the machine scene
// uses (rules/shaping.h, rules/scoring.h, rules/payout_rules.h, rules/wheel_rules.h), in game time
// (rules/spin_timeline.h) but without a scene, and sums what they return. It is the engine of
// `slots-sim` (app/sim).
//
// One spin, in the scene's order: the permission draw (lifetime spin count, booster time,
// free spins left); the visible window as the reels leave it (every cell a fresh uniform
// draw, over all symbols but the last in the first and last column); the landing rework of
// each column in order, with the anticipation extensions of the later columns; the lead-in
// (a free-spin award inside it, the expansion of the series' symbol); scoring; stake or free
// spin; line win; two-scatter prize; free-spin award with the card draw; booster; the wheel
// (three or more bonus symbols), paid by the wheel's draw; five-wild lines (the jackpot is
// counted, not paid: its credit comes from the server); big wins. The clock then moves on by
// the spin's game time, which decides when the booster's two minutes are over.
//
// Draws: a column's three cells and the landing's first two replacement picks (uniform Normal
// symbols, like every replacement) are one exact uniform number over all their combinations,
// and for column 1 also the line blocker's three picks among its candidates; two columns can
// share one such number. Further replacements are drawn in turn. Every value is independent
// of all others, as fresh draws per cell would be, so the odds are the scene's; only the
// order of the stream differs. A quiet spin (a paid spin no line can pay, with fewer than two
// scatters, no Other and no wheel) skips its evaluation, whose outcome it knows: nothing
// credited or started, the plain continuation.
//
// Beside the spins, the money paths of the scene's bonus games: every wheel opening earns a
// treasure pick (rules/treasure_rules.h, kTreasureChests chests at the spin's line bet and
// lines), played at once; and with a gamble strategy (SimOptions::gamble, the headless
// runner's --gamble) every paid spin's win that the risk game is offered for (a win of line
// and scatter, no wheel, no free spins started) is gambled once on that bet and collected when
// it wins (rules/poker_rules.h, a deck of 13 cards of each suit). Both draw from a generator
// of their own (SimSession::SetBonusRandom), so the spins' stream is the same with them.
//
// Not modelled: the balance. The simulator plays a fixed rung and line count for ever, so
// the affordability lowering of `Spin` (AutoBet, AutoLine) never happens. Frames: every wait
// is taken as exact (the scene resumes a wait on the first frame at or past its end). The
// card draw runs beside play and delays nothing (its symbol is final 6 s after the award,
// before the next spin can start); a wheel is spun the moment it opens.
//
// Rounds: a round is one paid spin and the free spins it leads to (its series, with every
// award added to it). SimOptions::rounds (the program's --spins) counts rounds, and free
// spins are played on top; every figure per round includes
// its free spins and wheels. Return to player is credits over stakes; each round stakes one
// total bet, so it is also the mean round value in total-bet units, whose per-round variance
// gives the 95 % confidence intervals (rounds taken as independent).
//
// Threads and determinism: the rounds are cut into chunks (kSimChunkRounds unless a test
// asks for others); chunk k draws from its own generator (ChunkRandom: the seed mixed with k,
// stream k) and starts as a machine would at its first round: no free spins, no booster,
// game time 0, and (when the lifetime count grows) the count at the chunk's first round
// index. Within a chunk the count grows by one per spin, free spins included, as the scene
// counts; across chunks it is the round index, a lower bound of the spin index, which is
// exact where it matters: only the first chunk holds counts up to 100 (profile B, a new
// player's first 101 spins). Chunks are merged in chunk order, so a seed gives the same
// report whatever the thread count. Cutting a running booster at a chunk's end shifts a
// few dozen spins per 65,536-round chunk; a free-spin series is never cut (a round ends
// with its series).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/random.h"
#include "rules/landing_programs.h"
#include "rules/machine_rules.h"
#include "rules/pay_data.h"
#include "rules/shaping.h"
#include "rules/spin.h"
#include "rules/wheel_rules.h"

namespace slots {

inline constexpr int64_t kSimChunkRounds = 1 << 16;

__extension__ typedef unsigned __int128 SimUint128;

// x / d for every x below 2^32 and d from 2 to 2^32 - 1, by one multiplication: the high 64 bits
// of x * m, m = ceil(2^64 / d) = (2^64 + e) / d with e < d. They exceed x / d by
// x * e / (d * 2^64) < 1 / d (as x * e < 2^64), less than the distance from x / d up to the
// next whole number.
struct ExactDivisor {
  uint32_t d = 2;
  uint64_t m = uint64_t{1} << 63;
  ExactDivisor() = default;
  explicit ExactDivisor(uint32_t divisor);
  uint32_t Quotient(uint32_t x) const { return static_cast<uint32_t>((SimUint128{x} * m) >> 64); }
  uint32_t Remainder(uint32_t x) const { return x - Quotient(x) * d; }
};

// A machine as the simulator plays it: the rules (table, wheel, feature panels) and the tables
// its landing kernel reads.
struct SimMachine : MachineRules {
  std::string name;  // the scene name, for reports
  // A column's three visible cells from one draw: entry v of the list for n symbols (n * n * n
  // entries) holds v's three base-n digits as landing::Cells (row 0 the least significant
  // digit) and, above bit 15, their landing::PatternOf. [0]: all symbols
  // (the middle columns); [1]: all but the last (the first and last columns).
  std::array<std::vector<uint32_t>, 2> columnCells;
  // The first two replacement picks of a landing from one draw: entry p (of normalCount^2)
  // holds the symbols table.normals[p / normalCount] and [p % normalCount] as the landing takes
  // them (landing::InTurn::FirstTwo).
  std::vector<uint32_t> pickPairs;
  // The line blocker's candidates by column 0's final cells (as landing::Cells, 2^15 entries):
  // their count (bits 0-7) and where their list starts in blockerSymbols (above); each list
  // holds the Normal symbols column 0 does not show, in table order.
  std::vector<uint32_t> blockerEntry;
  std::vector<uint8_t> blockerSymbols;
  // ColumnSymbols (rules/scoring.h) of every column's cells as landing::Cells (2^15 entries).
  std::vector<uint64_t> symbolsOf;
  // By a candidate count c from 2: division by c and by c^3.
  std::array<ExactDivisor, kMaxSymbols + 1> byCount{}, byCountCubed{};
  // A multiple of the pick pair count and of every candidate count cubed, when one small
  // enough exists (else 0): column 1's draw can then hold the line blocker's picks too.
  uint64_t pairsAndBlocker = 0;
};

// The feature entries are taken as present in the scene (the machine scene builder makes a
// panel for each).
SimMachine MakeSimMachine(const MachineRules& rules, std::string name);

// The permission draw's profile for a lifetime spin count: -1 A, other values up to 100 B,
// above 100 C.
using SimProfile = PermissionProfile;  // ProfileOf (rules/shaping.h) picks it
inline constexpr int32_t kSimProfiles = 3;
const char* ProfileName(SimProfile profile);  // "A", "B", "C"

struct SimOptions {
  int64_t rounds = 0;  // paid spins to play, each with its free spins
  uint64_t seed = 1;
  int32_t threads = 1;               // worker threads; 0 or less: one per core
  int32_t betIndex = 0;              // rung 0..10
  int32_t lanes = 9;                 // active paylines 1..9
  std::optional<int32_t> totalSpin;  // fixed lifetime spin count; none: grows from 0
  // Plays every spin with DecideSpin, the machine scene's own function, instead of the fast
  // landing kernel: the same odds, drawn in the scene's order, about ten times slower.
  bool reference = false;
  int64_t chunkRounds = kSimChunkRounds;  // rounds per chunk (the report depends on it)
  // The risk game's bet placed on every win it is offered for: "none" (no gamble), "red",
  // "black", "diamonds", "hearts", "spade" or "clubs".
  std::string gamble = "none";
};

// "" when usable, otherwise a message naming the option.
std::string CheckSimOptions(const SimOptions& options);

// Running sum of a per-round value and of its square.
struct SimSum {
  double sum = 0;
  double sumSq = 0;
  void Add(double x) {
    sum += x;
    sumSq += x * x;
  }
  void Merge(const SimSum& o) {
    sum += o.sum;
    sumSq += o.sumSq;
  }
};

struct SimFeatureCounts {
  int64_t freeSpinAwards = 0;  // awards that started a series
  int64_t addedAwards = 0;     // awards added to a running series (in the evaluation or the lead-in)
  int64_t boosters = 0;        // booster countdowns started
  int64_t wheels = 0;          // wheel openings
  int64_t fiveWildLines = 0;   // spins with a five-wild payline (jackpot claims)
  int64_t bigWins = 0;         // big-win count-ups (not free-spin totals)
  int64_t treasurePicks = 0;   // treasure picks played (one per wheel opening)
  int64_t chestsOpened = 0;    // their chests, the empty last one included
};

// The gamble of a run, in credits.
struct SimGambleCounts {
  int64_t gambles = 0;  // wins gambled
  int64_t won = 0;      // of them, won and collected
  double gambled = 0;   // sum of the wins gambled
  double net = 0;       // balance change the risk game made: +2W for a won colour, -W for a loss
};

// The parts of the return, per round, in total-bet units. line and scatter are those of the
// paid spin; freeSpins the line wins and scatter prizes of its free spins; wheel every wheel
// reward of the round; pick its treasure picks; risk the gamble's net change; total their sum.
struct SimComponents {
  SimSum line, scatter, freeSpins, wheel, pick, risk, total;
};

// Everything a run sums; chunks merge in order.
struct SimStats {
  int64_t rounds = 0;
  int64_t spins = 0;      // paid and free
  int64_t freeSpins = 0;  // spins that used a free spin
  int64_t hits = 0;       // spins with any credit (line win, scatter prize or wheel reward)
  SimComponents parts;
  SimSum spinWin;                                     // each spin's own credits, per spin, in total-bet units
  std::array<int64_t, kSimProfiles> profileRounds{};  // by the profile of the round's paid spin
  std::array<SimSum, kSimProfiles> profileTotal{};
  SimFeatureCounts features;
  SimGambleCounts gamble;
  double largestSpinWin = 0;   // one spin's credits, in total-bet units
  double largestRoundWin = 0;  // one round's credits, in total-bet units
  int64_t gameMicros = 0;      // game time of all spins, microseconds

  void Merge(const SimStats& o);
};

// A figure with its 95 % confidence interval.
struct SimEstimate {
  double value = 0;
  double low = 0;
  double high = 0;
};

// Mean of a per-round sum over `rounds` and its 95 % interval (1.96 standard errors).
SimEstimate EstimateMean(const SimSum& sum, int64_t rounds);
// Standard deviation per round (n - 1 in the denominator).
double StandardDeviation(const SimSum& sum, int64_t rounds);

// One spin as evaluated, for tests and traces.
struct SimSpinRecord {
  int32_t totalSpin = 0;  // lifetime count before the spin
  SpinPermissions permissions;
  Window window{};  // as scored (after any expansion)
  bool keepCheck = false;
  int32_t indexRandom = -1;  // as scored
  bool freeSpin = false;     // used a free spin (no stake)
  int32_t scatters = 0, bonus = 0, other = 0;
  int32_t freeSpinsLeft = 0;                           // after the evaluation and its award
  double stake = 0, line = 0, scatter = 0, wheel = 0;  // credits
  double gambled = 0, risk = 0;                        // the win gambled after the spin and the net change it made
  int32_t chests = 0;                                  // the treasure pick the spin earned: chests opened and
  double pick = 0;                                     // their credits
  bool jackpot = false;
  double gameSeconds = 0;  // from this spin's start to the next one's
};

// Plays one machine spin after spin from a fresh state; the engine of RunSimulation. Holds
// a reference to `machine`, which must outlive it. Allocation-free once constructed.
class SimSession {
 public:
  // `firstTotalSpin`: the lifetime count before the first spin; with `fixedTotalSpin` true it
  // stays at that value.
  SimSession(const SimMachine& machine, int32_t betIndex, int32_t lanes, int32_t firstTotalSpin, bool fixedTotalSpin,
             Random random);

  // Plays one round into `stats`. `records`, when given, receives one entry per spin.
  void PlayRound(SimStats& stats, std::vector<SimSpinRecord>* records = nullptr);
  // Plays `rounds` rounds into `stats`, as many PlayRound calls would.
  void PlayRounds(SimStats& stats, int64_t rounds);

  double totalBet() const { return totalBet_; }

  // For tests: evaluate quiet spins in full too (PlaySpin). Nothing may change but the speed.
  void EvaluateEverySpin() { shortcutQuiet_ = false; }
  // Plays every spin with DecideSpin (SimOptions::reference).
  void DecideEverySpin() { reference_ = true; }
  // The gamble strategy (SimOptions::gamble; "none" switches it off) and the generator the
  // treasure picks and the gamble draw from.
  void SetGamble(std::string_view bet);
  // Each of the two paths gets a stream of its own from it, so gambling leaves the picks alone.
  void SetBonusRandom(Random random);

 private:
  struct SpinCredits;
  [[gnu::always_inline]] inline SpinCredits PlaySpin(SimStats& stats, SimSpinRecord* record);
  SpinCredits PlayDecidedSpin(SimStats& stats, SimSpinRecord* record);
  // Books an evaluation's features, booster and counts; returns its credits.
  [[gnu::always_inline]] inline SpinCredits Book(SimStats& stats, const SpinEvaluation& e, int64_t evaluation,
                                                 SimSpinRecord* record);
  [[gnu::always_inline]] inline void PlayOneRound(SimStats& stats, std::vector<SimSpinRecord>* records);
  // The bonus games after a spin: its treasure pick and its gamble. Return their credits.
  double PlayPick(SimStats& stats, SimSpinRecord* record);
  double PlayGamble(double win, SimStats& stats, SimSpinRecord* record);

  const SimMachine& machine_;
  Random random_;
  double bet_;
  double totalBet_;
  double unit_ = 0;  // 1 / totalBet_: credits to total-bet units
  int32_t lanes_;
  int32_t betIndex_;
  int32_t totalSpin_;
  bool fixedTotalSpin_;
  FreeSpinSeries series_;     // left and indexRandom are what the rules read
  int64_t now_ = 0;           // game time, microseconds
  int64_t boosterStart_ = 0;  // when the last booster started
  bool boosterStarted_ = false;
  bool shortcutQuiet_ = true;                                // quiet spins skip the evaluation
  bool reference_ = false;                                   // every spin through DecideSpin
  std::string gamble_;                                       // "" when not gambling
  Random pickRandom_{0xb0a05, 5};                            // treasure picks
  Random riskRandom_{0xb0a05, 6};                            // risk deals
  Window window_{};                                          // the spin's window, once written out
  SpinOutcome decided_;                                      // the reference mode's spin
  SpinEvaluation eval_;                                      // the fast mode's evaluation, rewritten by every spin
  std::array<landing::Run, permission_bits::kSets> runs_{};  // landing::RunFor by PermissionBits
  std::array<const uint32_t*, 2> columnCells_{};             // machine_.columnCells, for the hot loop
  // How a spin draws its columns: each column's value is one uniform number below its span,
  // combinations times its radix: the pick pairs (normalCount^2), for column 1 possibly
  // SimMachine::pairsAndBlocker. Where the two edge spans multiply to below 2^32, one draw
  // gives both (the middle ones would be redrawn too often: Random::Below).
  struct SpanDraw {
    uint32_t span = 1;
    uint32_t threshold = 0;  // Random::BelowThreshold(span)
  };
  std::array<SpanDraw, kReelCount> columnDraw_{};
  std::array<ExactDivisor, kReelCount> radix_{};
  ExactDivisor pairs_;      // by normalCount^2
  ExactDivisor edgeSpan_;   // by columnDraw_[0].span
  bool pairEdges_ = false;  // columns 0 and 4 from one draw
  SpanDraw edgePair_;
  bool blockerInColumn1_ = false;                    // column 1's value also gives the line blocker's picks
  std::array<int64_t, kReelCount> landingMicros_{};  // by anticipation extensions of the last column
  int64_t plainLeadInMicros_ = 0;
  int64_t boosterActiveMicros_ = 0;            // from a booster's start while it withholds the Other
  std::array<int64_t, 2> quietAfterMicros_{};  // evaluation to the next spin of a quiet spin, by scatters
};

// Chunk k's generator: derived from the seed and k only.
Random ChunkRandom(uint64_t seed, int64_t chunk);

// Called from the calling thread with the rounds done so far, about every chunk.
using SimProgress = std::function<void(int64_t roundsDone, int64_t roundsTotal)>;

struct SimReport {
  std::string machine;
  SimOptions options;
  double bet = 0, totalBet = 0;
  SimStats stats;
  double seconds = 0;  // wall-clock time of the run (not part of the report's figures)
};

// Plays options.rounds rounds (CheckSimOptions must accept the options).
SimReport RunSimulation(const SimMachine& machine, const SimOptions& options, const SimProgress& progress = {});

// The report for a person: fixed layout, figures rounded for reading.
std::string FormatSimReport(const SimReport& report);
// The report as JSON: every figure, with "low"/"high" for the intervals. Omits the wall-clock
// time, so equal runs give equal JSON.
nlohmann::ordered_json SimReportJson(const SimReport& report);

}  // namespace slots
