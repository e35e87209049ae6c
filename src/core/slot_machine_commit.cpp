// SlotMachine: the one save of a spin, the records it keeps in the settings store, and what a
// machine scene takes up at start when an earlier run was cut off.
//
// Stored beside "mm" and "totalSpin", all written in the spin's one save:
//   "freeSeries"    the running series: {"machine", "left", "symbol", "bet", "lanes"}; absent
//                   when none runs
//   "boosterTime"   booster seconds left at the last press, as decimal text
//   "jackpotClaims" claims the server has not answered: an array of {"id", "machine"}
//   "claimCount"    how many claims this player has made (each claim's identifier counts it)
//   "spinHistory"   the last kRecallRecords spins, newest last: {"machine", "time", "totalSpin",
//                   "bet", "lanes", "stake", "freeSpin", "window" (15 cells, column by column),
//                   "line", "scatter", "wheel", "freeSpinsAwarded", "jackpotClaim", "balance"}
//   "spinShown"     1 once the newest spin was shown in full; 0 while it may not have been
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>

#include "bonus/wheel_controller.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "paytable/pay_table.h"
#include "platform/device.h"
#include "platform/format.h"
#include "platform/settings.h"
#include "platform/widgets.h"
#include "progression/experience.h"

namespace slots {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kSeriesKey = "freeSeries";
constexpr std::string_view kBoosterKey = "boosterTime";
constexpr std::string_view kClaimsKey = "jackpotClaims";
constexpr std::string_view kClaimCountKey = "claimCount";
constexpr std::string_view kHistoryKey = "spinHistory";
constexpr std::string_view kShownKey = "spinShown";
constexpr size_t kRecallRecords = 10;

// A stored JSON text, or null when absent, not JSON or nested too deep to walk (a damaged
// record is left as it is).
Json ReadJson(const Settings& store, std::string_view key) {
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
// last stored: a spin adds its record and drops the oldest without reading and writing the
// others again. The array's text is its records' texts in order, joined by ',' inside '[' and
// ']', the same bytes a dump of the whole array gives. Any other stored text (another
// machine's scene, an edited file, a fresh store) is read afresh.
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

}  // namespace

void SlotMachine::ForgetInterruptedPlay(Settings& store) {
  for (std::string_view key : {kSeriesKey, kBoosterKey, kClaimsKey, kShownKey}) store.DeleteKey(key);
  ForgetBonusGames(store);
}

SpinState SlotMachine::CurrentState() const {
  SpinState state;
  state.balance = money;
  state.totalSpin = totalSpin;
  state.betIndex = betIndex;
  state.lanes = lanes;
  state.boosterSeconds = timeCounter;
  state.series = series_;
  return state;
}

bool SlotMachine::Commit(const SpinOutcome& o) {
  if (!SaneBalanceChange(money, o.after.balance)) {
    std::fprintf(stderr, "machine: refused spin %d: its balance %s would not stay finite and at most 2^53\n",
                 o.totalSpin, FormatShortest(o.after.balance).c_str());
    return false;
  }
  Settings& store = Settings::Store();
  Settings::Batch batch(store);
  money = o.after.balance;
  store.SetString("mm", FormatShortest(money));
  if (o.after.totalSpin != totalSpin) {
    totalSpin = o.after.totalSpin;
    store.SetInt("totalSpin", totalSpin);
  }
  if (o.after.totalSpin != o.totalSpin || o.experience > 0) LevelUpdate(o.experience);

  series_ = o.after.series;
  if (series_.left > 0) {
    store.SetString(kSeriesKey, Json{{"machine", gameID},
                                     {"left", series_.left},
                                     {"symbol", series_.indexRandom},
                                     {"bet", series_.betIndex},
                                     {"lanes", series_.lanes}}
                                    .dump());
  } else {
    store.DeleteKey(kSeriesKey);
  }
  store.SetString(kBoosterKey, FormatShortest(std::max(0.0f, o.after.boosterSeconds)));

  if (o.eval.jackpot) {
    const int32_t count = SaturatingAdd(store.GetInt(kClaimCountKey, 0), 1);
    store.SetInt(kClaimCountKey, count);
    pendingClaim_ = DeviceId() + "-" + std::to_string(count);
    Json claims = ReadJson(store, kClaimsKey);
    if (!claims.is_array()) claims = Json::array();
    claims.push_back(Json{{"id", pendingClaim_}, {"machine", gameID}});
    store.SetString(kClaimsKey, claims.dump());
  }

  RecallTexts& recall = RecallCache();
  if (!recall.valid || !store.HasKey(kHistoryKey) || store.GetString(kHistoryKey, "") != recall.joined) {
    recall.records.clear();
    const Json history = ReadJson(store, kHistoryKey);
    if (history.is_array()) {
      for (const Json& record : history) recall.records.push_back(record.dump());
    }
  }
  const int64_t now =
      wallClock ? wallClock()
                : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                      .count();
  recall.records.push_back(RecallRecord(o, gameID, now).dump());
  while (recall.records.size() > kRecallRecords) recall.records.pop_front();
  recall.joined = JoinRecords(recall.records);
  recall.valid = true;
  store.SetString(kHistoryKey, recall.joined);
  store.SetInt(kShownKey, 0);
  lastPresented_ = false;
  StoreTreasurePick(o, store);
  riskUsed_ = false;  // a new win to gamble, once it is shown
  // Off the main thread when the store writes in the background: the reels wait for it before
  // they land (RepeatAction), and a failure reaches AfterSave from SpinSavePending. A newer
  // spin's save settles an older one still pending, since it holds all of it.
  spinSave_ = batch.CloseInBackground();
  SpinSavePending();
  Book(o);
  return true;
}

void SlotMachine::AfterSave(bool saved) {
  if (saved) return;
  const std::string& unreadable = Settings::Store().unreadable();
  Halt(unreadable.empty() ? "YOUR GAME COULD NOT BE SAVED. PLAY STOPS UNTIL IT CAN BE."
                          : "YOUR SAVED GAME COULD NOT BE READ. CLOSE THE GAME AND START IT AGAIN.");
}

bool SlotMachine::SpinSavePending() { return SavePending(spinSave_); }

bool SlotMachine::SavePending(int64_t& ticket) {
  if (ticket == 0) return false;
  const Settings::SaveState state = Settings::Store().StateOf(ticket);
  if (state == Settings::SaveState::Pending) return true;
  ticket = 0;
  AfterSave(state == Settings::SaveState::Written);
  return false;
}

// The shows are the machine's own and run only from its own calls, so they may hold `this`.
void SlotMachine::ShowWhenSaved(int64_t ticket, std::function<void()> show) {
  // A newer ticket settles every older one, so the newest is the one to hear a failure from.
  bonusSave_ = std::max(bonusSave_, ticket);
  SavePending(bonusSave_);
  heldShows_.emplace_back(revealWaitsForSave ? ticket : 0, std::move(show));
  SettleShows();
}

bool SlotMachine::RevealHeld() {
  const bool pending = SavePending(bonusSave_);
  return revealWaitsForSave && (pending || !halted_.empty());
}

void SlotMachine::SettleShows() {
  SavePending(bonusSave_);
  size_t shown = 0;
  // A failed ticket stays Failed until a later save (the retry's) writes its state: then it
  // reads Written and its show runs.
  while (shown < heldShows_.size() &&
         (heldShows_[shown].first == 0 ||
          Settings::Store().StateOf(heldShows_[shown].first) == Settings::SaveState::Written)) {
    ++shown;
  }
  if (shown == 0) return;
  std::vector<std::pair<int64_t, std::function<void()>>> due(
      std::make_move_iterator(heldShows_.begin()),
      std::make_move_iterator(heldShows_.begin() + static_cast<std::ptrdiff_t>(shown)));
  heldShows_.erase(heldShows_.begin(), heldShows_.begin() + static_cast<std::ptrdiff_t>(shown));
  for (auto& [ticket, show] : due) {
    if (show) show();
  }
}

void SlotMachine::Halt(std::string message) {
  if (halted_.empty()) {
    std::fprintf(stderr, "machine: play stops: %s\n", message.c_str());
    halted_ = std::move(message);
  }
  if (isAuto) ToggleAuto();
  ShowNotice(halted_, 0);
  // A store that could not be read is never written; anything else may come right.
  if (Settings::Store().unreadable().empty() && !saveRetry_) saveRetry_ = StartTask(RetrySave());
}

Task SlotMachine::RetrySave() {
  for (;;) {
    co_await WaitSeconds(kSaveRetrySeconds);
    Settings& store = Settings::Store();
    if (!store.unreadable().empty()) co_return;
    if (!store.HasUnsavedChanges() || store.Save()) break;
  }
  std::fprintf(stderr, "machine: the game is saved again; play goes on\n");
  halted_.clear();
  if (noticeLabel) noticeLabel->object()->SetActive(false);
  saveRetry_ = {};
}

void SlotMachine::Book(const SpinOutcome& o) {
  const SpinEvaluation& e = o.eval;
  stats.stakes += o.stake;
  if (e.lineWin != 0) stats.credits[std::string(CreditKindName(CreditKind::Line))] += e.lineWin;
  if (e.scatterPrize != 0) stats.credits[std::string(CreditKindName(CreditKind::Scatter))] += e.scatterPrize;
  if (e.wheelReward != 0) stats.credits[std::string(CreditKindName(CreditKind::Wheel))] += e.wheelReward;
  stats.freeSpinsPlayed += e.freeSpin;
  stats.features.freeSpinAwards += e.award && e.freshAward;
  stats.features.addedAwards += (e.award && !e.freshAward) + e.leadInAward;
  stats.features.boosters += e.boosters;
  stats.features.wheels += e.wheelOpens;
  stats.features.fiveWildLines += e.jackpot;
  stats.features.bigWins += e.countUp == CountUpShow::BigWin;
}

void SlotMachine::MarkPresented() {
  if (lastPresented_) return;
  lastPresented_ = true;  // stored with the next save (the next spin's, or when the scene ends)
}

void SlotMachine::OnDestroy() {
  if (!lastPresented_ || Settings::Store().GetInt(kShownKey, 1) == 1) return;
  Settings& store = Settings::Store();
  store.SetInt(kShownKey, 1);
  store.SaveInBackground();  // the writer writes it, even when the store goes before it has
}

void SlotMachine::Resume() {
  Settings& store = Settings::Store();
  Settings::Batch batch(store);

  // A spin whose presentation was cut off: its result, once.
  const Json history = ReadJson(store, kHistoryKey);
  if (store.GetInt(kShownKey, 1) == 0 && history.is_array() && !history.empty()) {
    const Json& last = history.back();
    double credits = 0;
    for (const char* key : {"line", "scatter", "wheel"}) {
      if (last.contains(key) && last[key].is_number()) credits += last[key].get<double>();
    }
    ShowNotice(credits > 0 ? "LAST SPIN PAID " + FormatNumber(credits) : "LAST SPIN: NO WIN");
    store.SetInt(kShownKey, 1);
  }

  // The booster's time left at the last press goes on counting.
  double booster = 0;
  if (detail::ParseNumber(store.GetString(kBoosterKey, "0"), booster) && booster > 0) {
    booster = std::min<double>(booster, kBoosterSeconds);
    for (const SettingBonus& entry : payTable ? payTable->settingBonus : std::vector<SettingBonus>{}) {
      if (entry.tyleStyle != TyleStyle::Other || !entry.bonusObj) continue;
      StartTask(FXBooster(entry.bonusObj, static_cast<float>(booster)));
      break;
    }
    timeCounter = static_cast<float>(booster);
  }

  // A series won here plays on with the stake that started it.
  const Json series = ReadJson(store, kSeriesKey);
  if (series.is_object() && series.value("machine", std::string()) == gameID && IntField(series, "left", 0) > 0) {
    FreeSpinSeries s;
    s.left = std::min(IntField(series, "left", 0), 1000000);
    s.indexRandom = IntField(series, "symbol", -1);
    if (!rules_.table.Contains(s.indexRandom)) s.indexRandom = -1;
    s.betIndex = std::clamp(IntField(series, "bet", 0), 0, kBetRungs - 1);
    s.lanes = std::clamp(IntField(series, "lanes", kPaylineCount), 1, kPaylineCount);
    series_ = s;
    betIndex = s.betIndex;
    lanes = s.lanes;
    SetLine();
    totalFreeSpins = s.left;
    indexRandom = s.indexRandom;
    SetFreeSpins(totalFreeSpins);
    DisplayFreeSpins(true);
    ShowSeriesCard();
    ShowNotice("FREE SPINS GO ON: " + FormatInt(totalFreeSpins) + " LEFT");
    // The next free spin a second later, as after any free spin, unless one started already.
    StoreTask(autoSpinCorotine, DelayAction(static_cast<float>(kAutoSpinSeconds), [this] {
                if (isInput && !inRisk && series_.left > 0) Spin();
              }));
  }

  // Claims the server never answered are asked again.
  const Json claims = ReadJson(store, kClaimsKey);
  if (claims.is_array()) {
    for (const Json& claim : claims) {
      if (!claim.is_object() || claim.value("machine", std::string()) != gameID) continue;
      const std::string id = claim.value("id", std::string());
      if (id.empty()) continue;
      StartTask(SendJackpot(0, true, id));
    }
  }
}

void SlotMachine::ForgetClaim(const std::string& id) {
  Settings& store = Settings::Store();
  Json claims = ReadJson(store, kClaimsKey);
  if (claims.is_array()) {
    Json kept = Json::array();
    for (const Json& claim : claims) {
      if (!(claim.is_object() && claim.value("id", std::string()) == id)) kept.push_back(claim);
    }
    if (kept.empty()) {
      store.DeleteKey(kClaimsKey);
    } else {
      store.SetString(kClaimsKey, kept.dump());
    }
  }
  if (pendingClaim_ == id) pendingClaim_.clear();
}

void SlotMachine::ShowNotice(const std::string& text, float seconds) {
  if (!noticeLabel) return;
  noticeLabel->text = text;
  noticeLabel->object()->SetActive(true);
  StopTask(noticeHide_);
  if (seconds <= 0) return;
  noticeHide_ = StartTask(DelayAction(seconds, [label = noticeLabel] {
    if (label) label->object()->SetActive(false);
  }));
}

}  // namespace slots
