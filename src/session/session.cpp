// Session: the money paths and what they keep in the store (keys in session/store_keys.h).
//
// The spin's one save, beside "mm" and "totalSpin":
//   "freeSeries"    the running series: {"machine", "left", "symbol", "bet", "lanes"}; absent
//                   when none runs
//   "boosterTime"   booster seconds left at the last press, as decimal text
//   "jackpotClaims" claims the server has not answered: an array of {"id", "machine"}
//   "claimCount"    how many claims this player has made (each claim's identifier counts it)
//   "spinHistory"   the last kRecallRecords spins, newest last: {"machine", "time", "totalSpin",
//                   "bet", "lanes", "stake", "freeSpin", "window" (15 cells, column by column),
//                   "line", "scatter", "wheel", "freeSpinsAwarded", "jackpotClaim", "balance", and
//                   once a bonus game after it moved money, "risk" (the gambles' net change) and
//                   "pick" (the chests' credits)}
//   "spinShown"     1 once the newest spin was shown in full; 0 while it may not have been
// The bonus games, each in the same save as the balance change it goes with:
//   "riskGame"      a risk game in play with a pending amount: {"machine", "pending"}; absent
//                   when none is open or nothing is pending. A start collects it.
//   "treasurePick"  a treasure pick to play: {"machine", "chests": the decided chests in
//                   opening order, "opened": how many are open and paid, "queued": picks
//                   behind it}. Stored with the spin that opens the wheel.
// The free top-up's "topUpTime" and the daily reward's "dailyDay" and "dailyDate" (the
// calendar day, as days since the epoch, it was last collected on).
#include "session/session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "rules/top_up.h"
#include "rules/treasure_rules.h"
#include "session/balance.h"
#include "session/store_keys.h"

namespace slots {

namespace {

using Json = nlohmann::json;

// A stored JSON text, or null when absent, not JSON or nested too deep to walk (a damaged
// record is left as it is).
Json ReadJson(const KeyValueStore& store, std::string_view key) {
  if (!store.HasKey(key)) return nullptr;
  const std::string text = store.GetString(key, "");
  Json value = NestsTooDeep(text) ? Json(Json::value_t::discarded) : Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    std::fprintf(stderr, "machine: the stored \"%.*s\" is not readable; it is ignored\n", static_cast<int>(key.size()),
                 key.data());
    return nullptr;
  }
  return value;
}

int32_t IntField(const Json& object, const char* key, int32_t def) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) return def;
  const int64_t v = object[key].get<int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? def : static_cast<int32_t>(v);
}

// The spin's recall record: enough to tell the player what it did. `time`: wall-clock seconds
// since the epoch.
Json RecallRecord(const SpinOutcome& o, const std::string& machine, int64_t time) {
  Json window = Json::array();
  for (const int32_t cell : o.eval.window) window.push_back(cell);
  return Json{{"machine", machine},
              {"time", time},
              {"totalSpin", o.totalSpin},
              {"bet", o.bet},
              {"lanes", o.lanes},
              {"stake", o.stake},
              {"freeSpin", o.eval.freeSpin},
              {"window", window},
              {"line", o.eval.lineWin},
              {"scatter", o.eval.scatterPrize},
              {"wheel", o.eval.wheelReward},
              {"freeSpinsAwarded",
               (o.eval.award ? PayData::totalFreeSpins : 0) + (o.eval.leadInAward ? PayData::totalFreeSpins : 0)},
              {"jackpotClaim", o.eval.jackpot},
              {"balance", o.after.balance}};
}

// The recall records as they are stored, one text per record, and the whole array's text as
// last stored: a record is added and the oldest dropped without reading and writing the others
// again. The array's text is its records' texts in order, joined by ',' inside '[' and ']',
// the same bytes a dump of the whole array gives. Any other stored text (another machine's
// scene, an edited file, a fresh store) is read afresh.
struct RecallTexts {
  bool valid = false;
  std::deque<std::string> records;
  std::string joined;
};

RecallTexts& RecallCache() {
  static RecallTexts cache;
  return cache;
}

std::string JoinRecords(const std::deque<std::string>& records) {
  size_t size = 2 + records.size();
  for (const std::string& r : records) size += r.size();
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ',';
    out += records[i];
  }
  out += ']';
  return out;
}

void AddRecallRecord(KeyValueStore& store, const Json& record) {  // drops the oldest past kRecallRecords
  RecallTexts& recall = RecallCache();
  if (!recall.valid || !store.HasKey(keys::kHistory) || store.GetString(keys::kHistory, "") != recall.joined) {
    recall.records.clear();
    const Json history = ReadJson(store, keys::kHistory);
    if (history.is_array()) {
      for (const Json& r : history) recall.records.push_back(r.dump());
    }
  }
  recall.records.push_back(record.dump());
  while (recall.records.size() > kRecallRecords) recall.records.pop_front();
  recall.joined = JoinRecords(recall.records);
  recall.valid = true;
  store.SetString(keys::kHistory, recall.joined);
}

// Adds `change` under `kind` ("risk", "pick") to `machine`'s newest recall record, in the open
// batch: a bonus game's credit joins the spin it follows in the history.
void NoteInRecall(KeyValueStore& store, const std::string& machine, std::string_view kind, double change) {
  if (change == 0) return;
  Json history = ReadJson(store, keys::kHistory);
  if (!history.is_array()) return;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (!it->is_object() || it->value("machine", std::string()) != machine) continue;
    const std::string key(kind);
    const double before = it->contains(key) && (*it)[key].is_number() ? (*it)[key].get<double>() : 0.0;
    (*it)[key] = before + change;
    RecallTexts& recall = RecallCache();
    recall.records.clear();
    for (const Json& record : history) recall.records.push_back(record.dump());
    recall.joined = JoinRecords(recall.records);
    recall.valid = true;
    store.SetString(keys::kHistory, recall.joined);
    return;
  }
}

// --- the treasure pick's records ---------------------------------------------------------------

// The stored picks, oldest first: the record itself, then the games queued behind it ("queued").
// A wheel that opens while a pick still waits (its CHEST not pressed yet, or another machine's)
// queues its game: it never replaces one not played. Empty when absent or unreadable.
std::vector<Json> StoredGames(const KeyValueStore& store) {
  std::vector<Json> games;
  if (!store.HasKey(keys::kPick)) return games;
  Json record = Json::parse(store.GetString(keys::kPick, ""), nullptr, false);
  if (record.is_discarded() || !record.is_object() || !record.contains("chests") || !record["chests"].is_array()) {
    std::fprintf(stderr, "machine: the stored \"treasurePick\" is not readable; it is ignored\n");
    return games;
  }
  Json queued = record.contains("queued") ? record["queued"] : Json::array();
  record.erase("queued");
  games.push_back(std::move(record));
  if (!queued.is_array()) return games;
  for (Json& game : queued) {
    if (game.is_object() && game.contains("chests") && game["chests"].is_array()) games.push_back(std::move(game));
  }
  return games;
}

void StoreGames(KeyValueStore& store, const std::vector<Json>& games) {
  if (games.empty()) {
    store.DeleteKey(keys::kPick);
    return;
  }
  Json record = games.front();
  if (games.size() > 1) record["queued"] = Json(std::vector<Json>(games.begin() + 1, games.end()));
  store.SetString(keys::kPick, record.dump());
}

// The first of `games` this machine can play, or -1.
int FirstGame(const std::vector<Json>& games, const std::string& machine) {
  for (size_t i = 0; i < games.size(); ++i) {
    const Json& game = games[i];
    if (!game.contains("machine") || !game["machine"].is_string() || game["machine"].get<std::string>() != machine)
      continue;
    bool readable = true;
    for (const Json& chest : game["chests"]) {
      readable =
          readable && chest.is_number_integer() && chest.get<int64_t>() >= 0 && chest.get<int64_t>() <= INT32_MAX;
    }
    if (readable) return static_cast<int>(i);
  }
  return -1;
}

int32_t Opened(const Json& pick) {
  const Json& opened = pick.contains("opened") ? pick["opened"] : Json();
  if (!opened.is_number_integer()) return 0;
  const int64_t n = opened.get<int64_t>();
  return n < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(pick["chests"].size())));
}

// A stored count of seconds or days: 0 when absent, not a whole number, or not positive.
int64_t StoredSeconds(const KeyValueStore& store, std::string_view key) {
  int64_t value = 0;
  const std::string text = store.GetString(key, "0");
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

}  // namespace

std::string_view CreditKindName(CreditKind kind) {
  switch (kind) {
    case CreditKind::Other: return "other";
    case CreditKind::Stake: return "stake";
    case CreditKind::Line: return "line";
    case CreditKind::Scatter: return "scatter";
    case CreditKind::Wheel: return "wheel";
    case CreditKind::Jackpot: return "jackpot";
    case CreditKind::Pick: return "pick";
    case CreditKind::Risk: return "risk";
    case CreditKind::TopUp: return "topUp";
    case CreditKind::Daily: return "daily";
  }
  return "other";
}

bool SaneBalanceChange(double from, double to) { return std::isfinite(to) && (to <= kMaxBalance || to <= from); }

int64_t LocalCalendarDay(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // Days since the epoch of that date (the civil-from-days inverse, proleptic Gregorian).
  int64_t y = local.tm_year + 1900;
  const int64_t m = local.tm_mon + 1;
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t Session::Now() const {
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Session::ForgetInterruptedPlay(KeyValueStore& store) {
  for (std::string_view key : {keys::kSeries, keys::kBooster, keys::kClaims, keys::kShown, keys::kRisk, keys::kPick}) {
    store.DeleteKey(key);
  }
}

void Session::Load() {
  if (store_->HasKey(keys::kBalance)) {
    const std::optional<double> stored = StoredBalance(*store_);
    state_.balance = stored.value_or(0);
    if (!stored) {
      // Read as 0, as always; the text is kept where start-up's store of the balance cannot reach it.
      std::fprintf(stderr, "machine: the stored balance is not a number; it reads 0\n");
      store_->SetAside(keys::kBalance);
    }
  } else {
    // A balance set aside as damage reads 0, as one that does not parse: never a new player's.
    state_.balance = store_->unreadable().empty() && !store_->SetAsideAtLoad(keys::kBalance) ? kStartBalance : 0;
  }
  state_.totalSpin = store_->GetInt(keys::kTotalSpin, 0);
  if (state_.totalSpin < -1) {
    // Only a count that once ran past its largest value can be below -1.
    std::fprintf(stderr, "machine: the stored spin count %d is read as its largest value\n", state_.totalSpin);
    state_.totalSpin = INT32_MAX;
    store_->SetInt(keys::kTotalSpin, state_.totalSpin);
  }
}

void Session::AdoptServerFigures(double balance, int32_t totalSpin, const FreeSpinSeries& series,
                                 bool treasureWaiting) {
  state_.balance = balance;
  state_.totalSpin = totalSpin;
  state_.series = series;
  state_.treasureWaiting = treasureWaiting;
  state_.lastPresented = true;
}

void Session::Adopt(double balance, int32_t totalSpin) {
  state_.balance = balance;
  state_.totalSpin = totalSpin;
}

SpinState Session::SpinStateFor(int32_t betIndex, int32_t lanes, float boosterSeconds) const {
  SpinState state;
  state.balance = state_.balance;
  state.totalSpin = state_.totalSpin;
  state.betIndex = betIndex;
  state.lanes = lanes;
  state.boosterSeconds = boosterSeconds;
  state.series = state_.series;
  return state;
}

SpinOutcome Session::Decide(int32_t betIndex, int32_t lanes, float boosterSeconds) {
  SpinOutcome decided;
  DecideSpin(rules_, SpinStateFor(betIndex, lanes, boosterSeconds), *random_, decided);
  return decided;
}

SpinRecord Session::Press(int32_t betIndex, int32_t lanes, float boosterSeconds) {
  return CommitOutcome(Decide(betIndex, lanes, boosterSeconds));
}

SpinRecord Session::CommitOutcome(const SpinOutcome& o) {
  SpinRecord record;
  record.outcome = o;
  if (!SaneBalanceChange(state_.balance, o.after.balance)) {
    std::fprintf(stderr, "machine: refused spin %d: its balance %s would not stay finite and at most 2^53\n",
                 o.totalSpin, FormatShortest(o.after.balance).c_str());
    return record;
  }
  store_->Begin();
  state_.balance = o.after.balance;
  StoreBalance(*store_, state_.balance);
  if (o.after.totalSpin != state_.totalSpin) {
    state_.totalSpin = o.after.totalSpin;
    store_->SetInt(keys::kTotalSpin, state_.totalSpin);
  }
  if (keepsExperience && (o.after.totalSpin != o.totalSpin || o.experience > 0)) {
    record.experienceKept = true;
    record.experience = ReadExperience(*store_);
    record.levelRose =
        GainExperience(*store_, o.experience,
                       LevelRequirement(record.experience.level, levelCurve.mod, levelCurve.base), record.experience);
  }

  state_.series = o.after.series;
  const FreeSpinSeries& series = state_.series;
  if (series.left > 0) {
    store_->SetString(keys::kSeries, Json{{"machine", machine},
                                          {"left", series.left},
                                          {"symbol", series.indexRandom},
                                          {"bet", series.betIndex},
                                          {"lanes", series.lanes}}
                                         .dump());
  } else {
    store_->DeleteKey(keys::kSeries);
  }
  store_->SetString(keys::kBooster, FormatShortest(std::max(0.0f, o.after.boosterSeconds)));

  if (o.eval.jackpot) {
    const int32_t count = SaturatingAdd(store_->GetInt(keys::kClaimCount, 0), 1);
    store_->SetInt(keys::kClaimCount, count);
    state_.pendingClaim = (device ? device() : std::string()) + "-" + std::to_string(count);
    record.claimId = state_.pendingClaim;
    Json claims = ReadJson(*store_, keys::kClaims);
    if (!claims.is_array()) claims = Json::array();
    claims.push_back(Json{{"id", state_.pendingClaim}, {"machine", machine}});
    store_->SetString(keys::kClaims, claims.dump());
  }

  AddRecallRecord(*store_, RecallRecord(o, machine, Now()));
  store_->SetInt(keys::kShown, 0);
  state_.lastPresented = false;
  const bool waiting = state_.treasureWaiting;
  StoreTreasurePick(o);
  record.treasureStored = state_.treasureWaiting && !waiting;
  record.ticket = store_->Commit();
  record.committed = true;
  Book(o);
  return record;
}

void Session::StoreTreasurePick(const SpinOutcome& o) {
  const int32_t chests = rules_.treasureChests;
  if (!o.eval.wheelOpens || chests <= 0) return;
  const uint64_t lineBet = PayData::betline[static_cast<size_t>(o.betIndex)];
  // A stream of its own, seeded by the spin: the spins' draws stay what they were without it.
  uint64_t seed = 0xcbf29ce484222325ull;
  for (const char ch : machine) seed = (seed ^ static_cast<unsigned char>(ch)) * 0x100000001b3ull;
  Random random(seed ^ static_cast<uint64_t>(static_cast<uint32_t>(o.totalSpin)), 0x7e);
  const std::vector<int32_t> decided = DecideTreasurePick(chests, lineBet, o.lanes, random);
  std::vector<Json> games = StoredGames(*store_);
  games.push_back(Json{{"machine", machine}, {"chests", decided}, {"opened", 0}});
  StoreGames(*store_, games);
  state_.treasureWaiting = true;
}

void Session::Book(const SpinOutcome& o) {
  const SpinEvaluation& e = o.eval;
  ledger_.stakes += o.stake;
  if (e.lineWin != 0) ledger_.credits[std::string(CreditKindName(CreditKind::Line))] += e.lineWin;
  if (e.scatterPrize != 0) ledger_.credits[std::string(CreditKindName(CreditKind::Scatter))] += e.scatterPrize;
  if (e.wheelReward != 0) ledger_.credits[std::string(CreditKindName(CreditKind::Wheel))] += e.wheelReward;
  ledger_.freeSpinsPlayed += e.freeSpin;
  ledger_.features.freeSpinAwards += e.award && e.freshAward;
  ledger_.features.addedAwards += (e.award && !e.freshAward) + e.leadInAward;
  ledger_.features.boosters += e.boosters;
  ledger_.features.wheels += e.wheelOpens;
  ledger_.features.fiveWildLines += e.jackpot;
  ledger_.features.bigWins += e.countUp == CountUpShow::BigWin;
}

void Session::BookCredit(CreditKind kind, double change) {
  if (kind == CreditKind::Stake) {
    ledger_.stakes -= change;
  } else if (change != 0) {
    ledger_.credits[std::string(CreditKindName(kind))] += change;
  }
}

int64_t Session::MarkPresented(bool save) {
  state_.lastPresented = true;  // stored with the next save (the next spin's, or when the scene ends)
  if (!save || store_->GetInt(keys::kShown, 1) == 1) return 0;
  store_->Begin();
  store_->SetInt(keys::kShown, 1);
  return store_->Commit();
}

ResumeRecord Session::Resume() {
  ResumeRecord record;
  store_->Begin();

  // A spin whose presentation was cut off: its result, once.
  const Json history = ReadJson(*store_, keys::kHistory);
  if (store_->GetInt(keys::kShown, 1) == 0 && history.is_array() && !history.empty()) {
    const Json& last = history.back();
    double credits = 0;
    for (const char* key : {"line", "scatter", "wheel"}) {
      if (last.contains(key) && last[key].is_number()) credits += last[key].get<double>();
    }
    record.notice = credits > 0 ? "LAST SPIN PAID " + FormatNumber(credits) : "LAST SPIN: NO WIN";
    store_->SetInt(keys::kShown, 1);
  }

  // The booster's time left at the last press goes on counting.
  double booster = 0;
  if (ParseNumber(store_->GetString(keys::kBooster, "0"), booster) && booster > 0) {
    record.boosterSeconds = std::min<double>(booster, kBoosterSeconds);
  }

  // A series won here plays on with the stake that started it.
  const Json series = ReadJson(*store_, keys::kSeries);
  if (series.is_object() && series.value("machine", std::string()) == machine && IntField(series, "left", 0) > 0) {
    FreeSpinSeries s;
    s.left = std::min(IntField(series, "left", 0), 1000000);
    s.indexRandom = IntField(series, "symbol", -1);
    if (!rules_.table.Contains(s.indexRandom)) s.indexRandom = -1;
    s.betIndex = std::clamp(IntField(series, "bet", 0), 0, kBetRungs - 1);
    s.lanes = std::clamp(IntField(series, "lanes", kPaylineCount), 1, kPaylineCount);
    state_.series = s;
    record.seriesResumed = true;
    record.series = s;
  }

  // Claims the server never answered are asked again.
  const Json claims = ReadJson(*store_, keys::kClaims);
  if (claims.is_array()) {
    for (const Json& claim : claims) {
      if (!claim.is_object() || claim.value("machine", std::string()) != machine) continue;
      const std::string id = claim.value("id", std::string());
      if (!id.empty()) record.claims.push_back(id);
    }
  }

  // A treasure pick not played to its end is offered again.
  state_.treasureWaiting = StoredPick().stored && rules_.treasureChests > 0;
  record.treasureWaiting = state_.treasureWaiting;
  store_->Commit();
  return record;
}

RiskCollect Session::ResumeRisk() {
  RiskCollect collect;
  if (!store_->HasKey(keys::kRisk)) return collect;
  const Json risk = Json::parse(store_->GetString(keys::kRisk, ""), nullptr, false);
  if (risk.is_discarded() || !risk.is_object()) {
    std::fprintf(stderr, "machine: the stored \"riskGame\" is not readable; it is ignored\n");
    return collect;
  }
  if (risk.value("machine", std::string()) != machine) return collect;
  const Json pending = risk.contains("pending") ? risk["pending"] : Json();
  double amount = pending.is_number() ? pending.get<double>() : 0;
  if (!std::isfinite(amount) || amount < 0) amount = 0;
  // A game cut off with a pending amount is collected: the player had won it.
  collect.stored = true;
  collect.amount = amount;
  collect.ticket = CommitRisk(amount, 0).ticket;
  return collect;
}

void Session::ForgetClaim(const std::string& id) {
  Json claims = ReadJson(*store_, keys::kClaims);
  if (claims.is_array()) {
    Json kept = Json::array();
    for (const Json& claim : claims) {
      if (!(claim.is_object() && claim.value("id", std::string()) == id)) kept.push_back(claim);
    }
    if (kept.empty()) {
      store_->DeleteKey(keys::kClaims);
    } else {
      store_->SetString(keys::kClaims, kept.dump());
    }
  }
  if (state_.pendingClaim == id) state_.pendingClaim.clear();
}

ClaimReply Session::AnswerClaim(const std::string& claimId, std::optional<double> figure) {
  ClaimReply reply;
  reply.answered = figure.has_value();
  if (!figure) return reply;  // an unanswered claim stays stored
  const double to = state_.balance + *figure;
  if (!SaneBalanceChange(state_.balance, to)) {
    std::fprintf(stderr,
                 "machine: refused a balance change from %s to %s (jackpot): the balance must stay finite and at "
                 "most 2^53\n",
                 FormatShortest(state_.balance).c_str(), FormatShortest(to).c_str());
    return reply;  // a refused credit keeps its claim
  }
  // The credit and the claim's end land in one save.
  store_->Begin();
  const double change = to - state_.balance;
  state_.balance = to;
  StoreBalance(*store_, state_.balance);
  if (!claimId.empty()) ForgetClaim(claimId);
  reply.credit = {true, change, store_->Commit()};
  BookCredit(CreditKind::Jackpot, change);
  return reply;
}

CreditRecord Session::SetBalance(double balance, CreditKind kind) {
  if (!SaneBalanceChange(state_.balance, balance)) {
    std::fprintf(
        stderr, "machine: refused a balance change from %s to %s (%s): the balance must stay finite and at most 2^53\n",
        FormatShortest(state_.balance).c_str(), FormatShortest(balance).c_str(),
        std::string(CreditKindName(kind)).c_str());
    return {};
  }
  store_->Begin();
  const double change = balance - state_.balance;
  state_.balance = balance;
  StoreBalance(*store_, state_.balance);
  CreditRecord record{true, change, store_->Commit()};
  BookCredit(kind, change);
  return record;
}

CreditRecord Session::CommitRisk(double change, double pending) {
  store_->Begin();
  state_.balance += change;
  StoreBalance(*store_, state_.balance);
  if (pending > 0) {
    store_->SetString(keys::kRisk, Json{{"machine", machine}, {"pending", pending}}.dump());
  } else {
    store_->DeleteKey(keys::kRisk);
  }
  NoteInRecall(*store_, machine, "risk", change);
  CreditRecord record{true, change, store_->Commit()};
  if (change != 0) BookCredit(CreditKind::Risk, change);
  return record;
}

PickRecord Session::StoredPick() const {
  PickRecord record;
  const std::vector<Json> games = StoredGames(*store_);
  const int i = FirstGame(games, machine);
  if (i < 0) return record;
  const Json& game = games[static_cast<size_t>(i)];
  const std::vector<int32_t> chests = game["chests"].get<std::vector<int32_t>>();
  record.stored = true;
  record.rest.assign(chests.begin() + Opened(game), chests.end());
  record.paid.assign(chests.begin(), chests.begin() + Opened(game));
  return record;
}

CreditRecord Session::OpenChest(int32_t value) {
  store_->Begin();
  state_.balance += value;
  StoreBalance(*store_, state_.balance);
  std::vector<Json> games = StoredGames(*store_);
  if (const int i = FirstGame(games, machine); i >= 0) {
    Json& game = games[static_cast<size_t>(i)];
    game["opened"] = Opened(game) + 1;
    StoreGames(*store_, games);
  }
  NoteInRecall(*store_, machine, "pick", value);
  CreditRecord record{true, static_cast<double>(value), store_->Commit()};
  ledger_.credits[std::string(CreditKindName(CreditKind::Pick))] += value;
  return record;
}

int64_t Session::EndPick() {
  std::vector<Json> games = StoredGames(*store_);
  const int i = FirstGame(games, machine);
  int64_t ticket = 0;
  if (i >= 0) {
    store_->Begin();
    games.erase(games.begin() + i);
    StoreGames(*store_, games);
    ticket = store_->Commit();
  }
  // A game queued behind this one is offered next.
  state_.treasureWaiting = FirstGame(games, machine) >= 0 && rules_.treasureChests > 0;
  return ticket;
}

int64_t Session::TopUpWait() const { return TopUpWaitSeconds(StoredSeconds(*store_, keys::kTopUpTime), Now()); }

TopUpRecord Session::TakeTopUp() {
  TopUpRecord record;
  const int64_t now = Now();
  const int64_t last = StoredSeconds(*store_, keys::kTopUpTime);
  if (TopUpBase(last, now) != last) {
    // The clock went back behind the last top-up: the wait starts again from now.
    store_->Begin();
    store_->SetString(keys::kTopUpTime, std::to_string(now));
    record.ticket = store_->Commit();
  }
  if (!CanTopUp(state_.balance, TopUpBase(last, now), now)) return record;
  const double to = state_.balance + kTopUpCredits;
  if (!SaneBalanceChange(state_.balance, to)) return record;
  // The credits and the time they were taken at, in one save.
  store_->Begin();
  state_.balance = to;
  StoreBalance(*store_, state_.balance);
  store_->SetString(keys::kTopUpTime, std::to_string(now));
  record.ticket = store_->Commit();
  record.taken = true;
  BookCredit(CreditKind::TopUp, kTopUpCredits);
  return record;
}

DailyState Session::Daily() const {
  const int64_t today = calendarDay ? calendarDay(Now()) : LocalCalendarDay(Now());
  const int32_t lastDay = std::clamp(store_->GetInt(keys::kDailyDay, 0), 0, kDailyDays);
  const int64_t lastDate = StoredSeconds(*store_, keys::kDailyDate);
  if (lastDay == 0 || lastDate == 0) return {true, 1};
  if (today <= lastDate) return {false, lastDay};  // collected today, or the clock went back
  if (today == lastDate + 1) return {true, std::min(lastDay + 1, kDailyDays)};
  return {true, 1};  // a missed day starts the streak again
}

DailyRecord Session::CollectDaily() {
  DailyRecord record;
  const DailyState daily = Daily();
  if (!daily.due) return record;
  const double prize = kDailyPrizes[daily.day - 1];
  const double to = state_.balance + prize;
  if (!SaneBalanceChange(state_.balance, to)) return record;
  const int64_t now = Now();
  const int64_t today = calendarDay ? calendarDay(now) : LocalCalendarDay(now);
  // The prize, the streak's day and its date, in one save.
  store_->Begin();
  state_.balance = to;
  StoreBalance(*store_, state_.balance);
  store_->SetInt(keys::kDailyDay, daily.day);
  store_->SetString(keys::kDailyDate, std::to_string(today));
  record = {true, daily.day, prize, store_->Commit()};
  BookCredit(CreditKind::Daily, prize);
  return record;
}

}  // namespace slots
