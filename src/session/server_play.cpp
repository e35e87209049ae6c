// Server play: the wallet's text form and the presses. Beside the game's own keys a wallet
// keeps two of the server's:
//   "boosterAt"    wall-clock seconds of the last spin, from which the booster's time runs
//   "playPresses"  the answers of the last kKeptPresses presses: [{"id", "answer"}], newest last
#include "session/server_play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/random.h"
#include "rules/pay_data.h"
#include "rules/top_up.h"
#include "session/balance.h"
#include "session/session.h"
#include "session/store_keys.h"

namespace slots {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kBoosterAt = "boosterAt";
constexpr std::string_view kPresses = "playPresses";
constexpr size_t kKeptPresses = 4;
constexpr int64_t kSecondsPerDay = 86400;

PlayAnswer Refuse(int status, std::string why) { return {status, std::move(why) + "\n"}; }

// Floor division: days of the server's clock (UTC).
int64_t UtcDay(int64_t seconds) {
  return seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds - 1) / kSecondsPerDay) - 1;
}

Json SeriesJson(const FreeSpinSeries& s) {
  return Json{{"left", s.left}, {"symbol", s.indexRandom}, {"bet", s.betIndex}, {"lanes", s.lanes}};
}

Json ExperienceJson(const KeyValueStore& wallet) {
  const ExperienceState e = ReadExperience(wallet);
  return Json{{"level", e.level}, {"current", e.current}, {"total", e.total}};
}

// The booster's seconds left now: what was left at the last spin, less the time since.
double BoosterLeft(const Wallet& wallet, int64_t now) {
  double left = 0;
  if (!ParseNumber(wallet.GetString(keys::kBooster, "0"), left) || !(left > 0)) return 0;
  double at = 0;
  if (!ParseNumber(wallet.GetString(kBoosterAt, "0"), at)) at = static_cast<double>(now);
  const double since = std::max(0.0, static_cast<double>(now) - at);
  return std::max(0.0, std::min<double>(left, kBoosterSeconds) - since);
}

// The answers the wallet keeps for presses asked again.
std::optional<std::string> KeptAnswer(const Wallet& wallet, const std::string& id) {
  const Json kept = Json::parse(wallet.GetString(kPresses, "[]"), nullptr, false);
  if (!kept.is_array()) return std::nullopt;
  for (const Json& entry : kept) {
    if (entry.is_object() && entry.value("id", std::string()) == id && entry.contains("answer") &&
        entry["answer"].is_string()) {
      return entry["answer"].get<std::string>();
    }
  }
  return std::nullopt;
}

void KeepAnswer(Wallet& wallet, const std::string& id, const std::string& answer) {
  Json kept = Json::parse(wallet.GetString(kPresses, "[]"), nullptr, false);
  if (!kept.is_array()) kept = Json::array();
  kept.push_back(Json{{"id", id}, {"answer", answer}});
  while (kept.size() > kKeptPresses) kept.erase(kept.begin());
  wallet.SetString(kPresses, kept.dump());
}

// What every answer carries: the committed figures of the wallet after the press.
void AddFigures(Json& out, Session& session, const Wallet& wallet, int64_t now) {
  out["balance"] = session.state().balance;
  out["totalSpin"] = session.state().totalSpin;
  out["series"] = SeriesJson(session.state().series);
  out["booster"] = BoosterLeft(wallet, now);
  out["experience"] = ExperienceJson(wallet);
  const PickRecord pick = session.StoredPick();
  // The chests were decided with the spin that opened the wheel, and open in their order
  // whichever the player taps: what is left of them is told so the game can show each one.
  out["pick"] = pick.stored ? Json{{"rest", pick.rest}, {"paid", pick.paid}} : Json(nullptr);
  out["topUpWait"] = session.TopUpWait();
  const DailyState daily = session.Daily();
  out["daily"] = Json{{"due", daily.due}, {"day", daily.day}};
}

}  // namespace

// --- Wallet --------------------------------------------------------------------------------------

bool Wallet::Read(std::string_view text) {
  values_.clear();
  changed_ = false;
  if (text.empty()) return true;
  if (NestsTooDeep(text)) return false;
  const Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return false;
  for (const auto& [key, value] : parsed.items()) {
    if (value.is_number_integer()) {
      const int64_t v = value.get<int64_t>();
      if (v < INT32_MIN || v > INT32_MAX) return false;
      values_[key] = static_cast<int32_t>(v);
    } else if (value.is_string()) {
      values_[key] = value.get<std::string>();
    } else {
      return false;
    }
  }
  return true;
}

std::string Wallet::Text() const {
  Json out = Json::object();
  for (const auto& [key, value] : values_) {
    if (std::holds_alternative<int32_t>(value)) {
      out[key] = std::get<int32_t>(value);
    } else {
      out[key] = std::get<std::string>(value);
    }
  }
  return out.dump();
}

int32_t Wallet::GetInt(std::string_view key, int32_t def) const {
  auto it = values_.find(key);
  return it != values_.end() && std::holds_alternative<int32_t>(it->second) ? std::get<int32_t>(it->second) : def;
}

void Wallet::SetInt(std::string_view key, int32_t value) {
  values_[std::string(key)] = value;
  changed_ = true;
}

std::string Wallet::GetString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  return it != values_.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                : std::string(def);
}

void Wallet::SetString(std::string_view key, std::string_view value) {
  values_[std::string(key)] = std::string(value);
  changed_ = true;
}

KeyValueStore::Kind Wallet::KindOf(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return Kind::Absent;
  return std::holds_alternative<int32_t>(it->second) ? Kind::Int : Kind::Text;
}

void Wallet::DeleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) {
    values_.erase(it);
    changed_ = true;
  }
}

void Wallet::SetAside(std::string_view key) {
  // The server wrote every value itself: a figure it cannot read is dropped, and reads 0.
  DeleteKey(key);
}

int64_t Wallet::Commit() {
  if (--depth_ > 0) return 0;
  return ++saves_;  // the server's group commit writes it
}

WalletStanding StandingOf(const Wallet& wallet) {
  const ExperienceState e = ReadExperience(wallet);
  return {e.total, e.level, StoredBalanceText(wallet, FormatShortest(kStartBalance))};
}

// --- the presses ---------------------------------------------------------------------------------

PlayAnswer RunPress(Wallet& wallet, const PlayPress& press, const PlayHost& host) {
  if (std::find(std::begin(kPlayOps), std::end(kPlayOps), press.op) == std::end(kPlayOps))
    return Refuse(400, "bad \"op\"");
  const MachineRules* rules = host.rules ? host.rules(press.machine) : nullptr;
  if (!rules) return Refuse(400, "bad \"machine\": not a machine of this server");
  const bool pressed = press.op != "state";
  if (pressed && press.press.empty()) return Refuse(400, "a press needs its \"press\"");
  if (pressed) {
    if (std::optional<std::string> kept = KeptAnswer(wallet, press.press)) return {200, *kept};
  }

  const int64_t now = host.clock();
  uint64_t seed = 0;
  if (press.op == "spin") seed = host.seed();
  Random random(seed, kPlaySpinStream);
  Session session(wallet, random);
  session.machine = press.machine;
  session.device = [&host] { return host.device; };
  session.clock = [now] { return now; };
  session.calendarDay = UtcDay;
  session.levelCurve = host.levelCurve;
  session.SetRules(*rules);
  session.Load();

  Json out{{"op", press.op}, {"machine", press.machine}};
  if (!press.press.empty()) out["press"] = press.press;

  if (press.op == "state") {
    // A start: what an earlier run left is taken up (the last spin told once, a risk game
    // cut off collected), as the game does with its own store.
    const ResumeRecord resumed = session.Resume();
    const RiskCollect risk = session.ResumeRisk();
    out["notice"] = resumed.notice;
    out["riskCollected"] = risk.amount;
  } else if (press.op == "spin") {
    if (press.bet < 0 || press.bet >= kBetRungs || press.lines < 1 || press.lines > kPaylineCount)
      return Refuse(400, "bad \"bet\" or \"lines\"");
    // The series' stake while one runs, as at any press.
    session.Resume();
    const float booster = static_cast<float>(BoosterLeft(wallet, now));
    const SpinState from = session.SpinStateFor(press.bet, press.lines, booster);
    if (!CanSpin(from)) return Refuse(409, "the balance does not cover the bet");
    const SpinRecord spin = session.Press(press.bet, press.lines, booster);
    if (!spin.committed) return Refuse(409, "the spin's balance would not stay finite and at most 2^53");
    wallet.SetString(kBoosterAt, std::to_string(now));
    const SpinOutcome& o = spin.outcome;
    const int64_t pot = host.addToPot ? host.addToPot(press.machine, o.contribution) : 0;
    double jackpot = 0;
    if (o.eval.jackpot && host.takePot) {
      const double room = std::max(0.0, kMaxBalance - session.state().balance);
      jackpot = static_cast<double>(host.takePot(press.machine, static_cast<int64_t>(room)));
    }
    // The claim the spin stored is answered at once: the server is the jackpot.
    if (!spin.claimId.empty()) session.AnswerClaim(spin.claimId, jackpot);
    out["seed"] = std::to_string(seed);
    out["from"] =
        Json{{"balance", from.balance}, {"totalSpin", from.totalSpin},    {"bet", from.betIndex},
             {"lanes", from.lanes},     {"booster", from.boosterSeconds}, {"series", SeriesJson(from.series)}};
    Json window = Json::array();
    for (const int32_t cell : o.eval.window) window.push_back(cell);
    out["window"] = window;
    out["stake"] = o.stake;
    out["credits"] = Json{{"line", o.eval.lineWin},
                          {"scatter", o.eval.scatterPrize},
                          {"wheel", o.eval.wheelReward},
                          {"jackpot", jackpot}};
    out["pot"] = jackpot > 0 && host.potOf ? host.potOf(press.machine) : pot;
    out["levelRose"] = spin.levelRose;
  } else if (press.op == "chest") {
    const PickRecord pick = session.StoredPick();
    if (!pick.stored || pick.rest.empty()) return Refuse(409, "no treasure pick waits on this machine");
    const int32_t value = pick.rest.front();
    session.OpenChest(value);
    const bool ended = value == 0 || pick.rest.size() == 1;
    if (ended) session.EndPick();
    out["value"] = value;
    out["ended"] = ended;
  } else if (press.op == "topUp") {
    const TopUpRecord topUp = session.TakeTopUp();
    out["taken"] = topUp.taken;
    out["amount"] = topUp.taken ? kTopUpCredits : 0.0;
  } else if (press.op == "daily") {
    const DailyRecord daily = session.CollectDaily();
    out["paid"] = daily.paid;
    out["day"] = daily.day;
    out["amount"] = daily.amount;
  }
  AddFigures(out, session, wallet, now);
  std::string body = out.dump();
  if (pressed) {
    wallet.Begin();
    KeepAnswer(wallet, press.press, body);
    wallet.Commit();
  }
  return {200, std::move(body)};
}

}  // namespace slots
