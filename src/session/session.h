// Session: the money of one machine, decided and committed in one place. Every path that moves
// the balance runs here: a spin's press (decided whole by DecideSpin and committed in one save
// with the spin count, experience, the series, the booster time, a jackpot claim, the treasure
// pick it opens and its recall record), the resume of what an interrupted run left, the
// jackpot's reply, the treasure pick's chests, the risk game's deals and its collect, the free
// top-up and the daily reward.
//
// It holds no engine types: it takes the machine's rules, a store (the settings store in play,
// one in memory in tests), a random source and the wall clock, and returns plain records of
// what it decided and committed. The machine component presents them; it writes no committed
// figure itself. Each operation stores its changes and hands them over in one save; the
// record's ticket says when that save is in the file (KeyValueStore::Commit).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_value_store.h"
#include "base/random.h"
#include "rules/machine_rules.h"
#include "rules/spin.h"
#include "session/experience.h"

namespace slots {

// What a balance change is, for the ledger (`MachineStats`). A change's amount is the new
// balance minus the old one; Stake changes are booked as stakes (their negative), every other
// kind as a credit of that kind.
enum class CreditKind { Other, Stake, Line, Scatter, Wheel, Jackpot, Pick, Risk, TopUp, Daily };

// "other", "stake", "line", "scatter", "wheel", "jackpot", "pick", "risk", "topUp", "daily".
std::string_view CreditKindName(CreditKind kind);

// A running ledger of one machine, read by the headless runner and the tests. It only ever
// grows; nothing in play reads it.
struct MachineStats {
  double stakes = 0;                      // credits charged as stakes
  std::map<std::string, double> credits;  // by CreditKindName (not "stake"); start-up's 0 change is not booked
  int64_t freeSpinsPlayed = 0;            // evaluations that used up a free spin
  int64_t evaluations = 0;                // FindMatch runs
  struct Features {
    int64_t freeSpinAwards = 0;  // awards that started a fresh series
    int64_t addedAwards = 0;     // awards added to a running series
    int64_t boosters = 0;        // booster countdowns started
    int64_t wheels = 0;          // wheel openings
    int64_t fiveWildLines = 0;   // evaluations with a five-wild payline (jackpot claims)
    int64_t bigWins = 0;         // big-win count-ups decided (not free-spin totals)
  } features;
};

// The largest balance a credit may lead to: 2^53, the largest whole number a double holds
// exactly. Honest play stays far below it (a spin pays well under 10^12).
inline constexpr double kMaxBalance = 9007199254740992.0;
// True when a change from balance `from` to `to` may be made: `to` is finite, and at most
// kMaxBalance unless it is no more than `from`.
bool SaneBalanceChange(double from, double to);

// How many recall records the store keeps.
inline constexpr size_t kRecallRecords = 10;

// The committed state of the machine, as the session last read or wrote it.
struct SessionState {
  double balance = 0;
  int32_t totalSpin = 0;
  FreeSpinSeries series;         // left is 0 when none runs
  std::string pendingClaim;      // identifier of the newest claim the server has not answered
  bool lastPresented = true;     // the newest recall record was shown in full
  bool treasureWaiting = false;  // a treasure pick is stored for this machine
};

// A press: the spin decided and committed, or refused.
struct SpinRecord {
  bool committed = false;  // false: refused (its balance would not be sane); nothing changed
  SpinOutcome outcome;
  int64_t ticket = 0;           // the spin's one save
  std::string claimId;          // the jackpot claim stored with it ("" without one)
  bool treasureStored = false;  // a treasure pick decided with it
  bool experienceKept = false;  // experience gained and stored (see keepsExperience)
  bool levelRose = false;
  ExperienceState experience;  // after the spin
};

// What a start takes up of an interrupted run (Resume), and the risk game's collect.
struct ResumeRecord {
  std::string notice;         // "LAST SPIN PAID …" / "LAST SPIN: NO WIN" once for a spin cut off; "" otherwise
  double boosterSeconds = 0;  // booster time left at the last press (0: none)
  bool seriesResumed = false;
  FreeSpinSeries series;            // the series that plays on
  std::vector<std::string> claims;  // this machine's claims to ask again
  bool treasureWaiting = false;
};

struct RiskCollect {
  bool stored = false;  // a risk game of this machine was stored
  double amount = 0;    // collected
  int64_t ticket = 0;
};

// A balance change made now (a credit that is not decided at the press).
struct CreditRecord {
  bool committed = false;  // false: refused, nothing changed
  double change = 0;
  int64_t ticket = 0;
};

// The jackpot's reply to a claim.
struct ClaimReply {
  bool answered = false;  // the server gave a figure
  CreditRecord credit;    // the amount credited and the claim forgotten, in one save
};

struct TopUpRecord {
  bool taken = false;
  int64_t ticket = 0;  // the credit's save, or the reset wait's (a clock set back), else 0
};

// The daily reward: a streak of calendar days of the player's clock.
inline constexpr int32_t kDailyDays = 7;
// The prize of each day of the streak.
inline constexpr double kDailyPrizes[kDailyDays] = {100000, 250000, 500000, 1000000, 2000000, 3500000, 5000000};

struct DailyState {
  bool due = false;  // a prize may be collected today
  int32_t day = 1;   // the streak's day that is due today, or that was collected today
};

struct DailyRecord {
  bool paid = false;
  int32_t day = 0;
  double amount = 0;
  int64_t ticket = 0;
};

// The treasure pick this machine plays next.
struct PickRecord {
  bool stored = false;
  std::vector<int32_t> rest;  // the chests not opened yet, in opening order
  std::vector<int32_t> paid;  // the chests opened (and paid) before, in opening order
};

class Session {
 public:
  Session(KeyValueStore& store, Random& random) : store_(&store), random_(&random) {}
  // The store from now on (the game's store is opened again when its data folder changes).
  void SetStore(KeyValueStore& store) { store_ = &store; }

  // The machine's name in stored records, and the device identifier that names its jackpot
  // claims (asked when a claim is made).
  std::string machine;
  std::function<std::string()> device;

  // The rules spins are decided by (the machine builds them at start).
  void SetRules(MachineRules rules) { rules_ = std::move(rules); }
  const MachineRules& rules() const { return rules_; }
  // Wall-clock seconds since the epoch (the system clock unless a test sets another), and the
  // player's calendar day of such a time (local time unless a test sets another).
  std::function<int64_t()> clock;
  std::function<int64_t(int64_t)> calendarDay;
  // The experience curve, and whether a spin gains experience (a scene with a level bar).
  LevelCurve levelCurve;
  bool keepsExperience = true;

  const SessionState& state() const { return state_; }
  const MachineStats& ledger() const { return ledger_; }
  MachineStats& ledger() { return ledger_; }
  KeyValueStore& store() { return *store_; }

  // Start-up: reads the balance and the spin count. A balance text that is not a number reads
  // 0 and is set aside; a count below -1 reads as its largest value. Saves nothing.
  void Load();
  // A test's committed state, as if read from the store (nothing stored).
  void Adopt(double balance, int32_t totalSpin);

  // The state a spin would start from with this bet and lines and booster time.
  SpinState SpinStateFor(int32_t betIndex, int32_t lanes, float boosterSeconds) const;
  // Decides the spin from that state (CanSpin must hold), changing nothing.
  SpinOutcome Decide(int32_t betIndex, int32_t lanes, float boosterSeconds);
  // Decides it and commits it in one save.
  SpinRecord Press(int32_t betIndex, int32_t lanes, float boosterSeconds);
  // Commits an outcome decided elsewhere (a window the scene set by hand): the same save.
  SpinRecord CommitOutcome(const SpinOutcome& outcome);
  // The newest spin was shown in full; stored when `save` (the scene ends) or with the next save.
  // Returns the ticket of its save, 0 when nothing needed saving.
  int64_t MarkPresented(bool save);

  // What an earlier run left, taken up once (the notice of a spin cut off is stored as shown).
  ResumeRecord Resume();
  // A risk game cut off with a pending amount is collected, in one save.
  RiskCollect ResumeRisk();

  // The jackpot's reply to claim `claimId` (`figure`: the amount, nullopt without an answer).
  ClaimReply AnswerClaim(const std::string& claimId, std::optional<double> figure);

  // A change of the balance to `balance` that no other path decides (a wheel spun without a
  // decided reward, a scene's own credit): one save.
  CreditRecord SetBalance(double balance, CreditKind kind);

  // The risk game: the balance changes by `change` and the pending amount (0: forgotten) is
  // stored, in one save.
  CreditRecord CommitRisk(double change, double pending);

  // The treasure pick: the game this machine plays next; a chest's credit (one save with the
  // chests opened); the game decided and forgotten (the next one waits, if any).
  PickRecord StoredPick() const;
  CreditRecord OpenChest(int32_t value);
  int64_t EndPick();

  // The free top-up: seconds until it may be taken (0: now, when broke); the take.
  int64_t TopUpWait() const;
  TopUpRecord TakeTopUp();

  // The daily reward: what is due today; the collect (once a calendar day).
  DailyState Daily() const;
  DailyRecord CollectDaily();

  // Server play: the figures the server holds, taken as they are (nothing is stored here: the
  // server committed them), and the spins and credits it decided, booked in the ledger.
  void AdoptServerFigures(double balance, int32_t totalSpin, const FreeSpinSeries& series, bool treasureWaiting);
  void BookServerSpin(const SpinOutcome& o) { Book(o); }
  void BookServerCredit(CreditKind kind, double change) { BookCredit(kind, change); }

  // Drops what an earlier run left to take up (a series, the booster time, unanswered claims,
  // a spin not shown in full, the bonus games) from `store`, without saving.
  static void ForgetInterruptedPlay(KeyValueStore& store);

 private:
  int64_t Now() const;
  void StoreTreasurePick(const SpinOutcome& o);
  void Book(const SpinOutcome& o);
  void BookCredit(CreditKind kind, double change);
  void ForgetClaim(const std::string& id);

  KeyValueStore* store_;
  Random* random_;
  MachineRules rules_;
  SessionState state_;
  MachineStats ledger_;
};

// The player's calendar day (days since the epoch of the local date) of a wall-clock time.
int64_t LocalCalendarDay(int64_t seconds);

}  // namespace slots
