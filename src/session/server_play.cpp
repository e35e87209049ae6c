// Server play: the wallet's text form and the presses. Beside the game's own keys a wallet
// keeps two of the server's:
//   "boosterAt"    wall-clock seconds of the last spin, from which the booster's time runs
//   "riskPlay"     the risk game of a machine's last spin: {"machine", "spin" (its totalSpin),
//                  "stake", "lastWin", "times", "closed"}
//   "press0".."press3", "answer0".."answer3", "pressNext"
//                  the last kKeptPresses presses and their answers, in a ring
#include "session/server_play.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/random.h"
#include "rules/pay_data.h"
#include "rules/poker_rules.h"
#include "rules/top_up.h"
#include "session/balance.h"
#include "session/session.h"
#include "session/store_keys.h"

namespace slots {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kBoosterAt = "boosterAt";
constexpr std::string_view kRiskPlay = "riskPlay";
constexpr std::string_view kPressKey = "press";
constexpr std::string_view kAnswerKey = "answer";
constexpr std::string_view kPressNext = "pressNext";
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

// The answers the wallet keeps for presses asked again: slot k of kKeptPresses holds
// "press<k>" (the identifier) and "answer<k>" (its answer), the newest in "pressNext" - 1.
std::string Slot(std::string_view name, size_t k) { return std::string(name) + std::to_string(k); }

std::optional<std::string> KeptAnswer(const Wallet& wallet, const std::string& id) {
  for (size_t k = 0; k < kKeptPresses; ++k) {
    if (wallet.GetString(Slot(kPressKey, k), "") == id) return wallet.GetString(Slot(kAnswerKey, k), "");
  }
  return std::nullopt;
}

void KeepAnswer(Wallet& wallet, const std::string& id, const std::string& answer) {
  const int32_t next = wallet.GetInt(kPressNext, 0);
  const size_t k = static_cast<size_t>(next < 0 ? 0 : next) % kKeptPresses;
  wallet.SetString(Slot(kPressKey, k), id);
  wallet.SetString(Slot(kAnswerKey, k), answer);
  wallet.SetInt(kPressNext, static_cast<int32_t>((k + 1) % kKeptPresses));
}

// The risk game the machine's last spin allows, or may go on with: nullopt when none.
struct RiskPlay {
  int64_t spin = 0;  // the spin's totalSpin before it
  RiskState state;
};

std::optional<RiskPlay> OpenRisk(const Wallet& wallet, const Session& session, const std::string& machine) {
  const Json risk = Json::parse(wallet.GetString(kRiskPlay, "null"), nullptr, false);
  // The newest spin of the player, on this machine, paid, not free, with no wheel and no series.
  const Json history = Json::parse(wallet.GetString(keys::kHistory, "[]"), nullptr, false);
  if (!history.is_array()) return std::nullopt;
  const Json* last = nullptr;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (it->is_object() && !it->contains("daily")) {
      last = &*it;
      break;
    }
  }
  if (!last || last->value("machine", std::string()) != machine) return std::nullopt;
  const int64_t spin = last->value("totalSpin", int64_t{-2});
  if (spin + 1 != session.state().totalSpin || session.state().series.left > 0) return std::nullopt;
  if (risk.is_object() && risk.value("machine", std::string()) == machine && risk.value("spin", int64_t{-1}) == spin) {
    if (risk.value("closed", false)) return std::nullopt;  // one gamble of a spin's win
    return RiskPlay{spin, RiskState{risk.value("stake", 0.0), risk.value("lastWin", 0.0), risk.value("times", 0)}};
  }
  const double win = last->value("line", 0.0) + last->value("scatter", 0.0);
  if (last->value("stake", 0.0) <= 0 || last->value("freeSpin", false) || last->value("wheel", 0.0) > 0 || !(win > 0))
    return std::nullopt;
  return RiskPlay{spin, RiskState{win, 0, 0}};
}

void StoreRisk(Wallet& wallet, const std::string& machine, int64_t spin, const RiskState& state, bool closed) {
  wallet.SetString(kRiskPlay, Json{{"machine", machine},
                                   {"spin", spin},
                                   {"stake", state.stake},
                                   {"lastWin", state.lastWin},
                                   {"times", state.riskTimes},
                                   {"closed", closed}}
                                  .dump());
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

namespace {

// The form Text writes, read by hand (a wallet is read for every press of a group): a flat
// object of integers and strings, no blanks. False for anything else, which the plain reader
// then takes or refuses.
bool ReadOwnText(std::string_view text, std::map<std::string, std::variant<int32_t, std::string>, std::less<>>& out) {
  size_t i = 0;
  auto string = [&](std::string& into) {
    if (i >= text.size() || text[i] != '"') return false;
    for (++i; i < text.size(); ++i) {
      // The plain run up to the next quote or escape, in one piece.
      const size_t run = text.find_first_of("\"\\", i);
      if (run == std::string_view::npos) return false;
      for (size_t k = i; k < run; ++k) {
        if (static_cast<unsigned char>(text[k]) < 0x20) return false;
      }
      into.append(text.data() + i, run - i);
      i = run;
      if (text[i] == '"') {
        ++i;
        return true;
      }
      if (++i >= text.size()) return false;
      switch (text[i]) {
        case '"': into += '"'; break;
        case '\\': into += '\\'; break;
        case '/': into += '/'; break;
        case 'n': into += '\n'; break;
        case 't': into += '\t'; break;
        case 'r': into += '\r'; break;
        case 'b': into += '\b'; break;
        case 'f': into += '\f'; break;
        case 'u': {
          // Text escapes only control characters this way: one byte below 0x20.
          if (i + 4 >= text.size()) return false;
          unsigned value = 0;
          for (int k = 1; k <= 4; ++k) {
            const char h = text[i + k];
            value = value * 16 + static_cast<unsigned>(h >= '0' && h <= '9'   ? h - '0'
                                                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                              : 99);
          }
          if (value >= 0x20) return false;
          into += static_cast<char>(value);
          i += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  };
  if (text.size() < 2 || text.front() != '{') return false;
  i = 1;
  if (text[i] == '}') return i + 1 == text.size();
  for (;;) {
    std::string key;
    if (!string(key) || i >= text.size() || text[i++] != ':' || i >= text.size()) return false;
    if (text[i] == '"') {
      std::string value;
      if (!string(value)) return false;
      out[std::move(key)] = std::move(value);
    } else {
      const size_t start = i;
      if (text[i] == '-') ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      int32_t value = 0;
      const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value);
      if (ec != std::errc() || end != text.data() + i || i == start) return false;
      out[std::move(key)] = value;
    }
    if (i >= text.size()) return false;
    if (text[i] == '}') return i + 1 == text.size();
    if (text[i++] != ',') return false;
  }
}

}  // namespace

bool Wallet::Read(std::string_view text) {
  values_.clear();
  changed_ = false;
  if (text.empty()) return true;
  if (ReadOwnText(text, values_)) return true;
  values_.clear();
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
  // Written for every press of every player: by hand, in the form Read takes.
  std::string out;
  size_t size = 2;
  for (const auto& [key, value] : values_) {
    size +=
        key.size() + 8 + (std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() + 16 : 12);
  }
  out.reserve(size);
  out += '{';
  bool first = true;
  auto quoted = [&out](std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
      // The plain run up to the next character that needs escaping, in one piece.
      size_t run = i;
      while (run < text.size() && text[run] != '"' && text[run] != '\\' &&
             static_cast<unsigned char>(text[run]) >= 0x20)
        ++run;
      out.append(text.data() + i, run - i);
      if (run == text.size()) break;
      i = run;
      const char c = text[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
        out += escaped;
      } else {
        out += c;
      }
    }
    out += '"';
  };
  for (const auto& [key, value] : values_) {
    if (!first) out += ',';
    first = false;
    quoted(key);
    out += ':';
    if (std::holds_alternative<int32_t>(value)) {
      out += std::to_string(std::get<int32_t>(value));
    } else {
      quoted(std::get<std::string>(value));
    }
  }
  out += '}';
  return out;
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
  const bool pressed = press.op != "state" && press.op != "figures";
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

  if (press.op == "figures") {
    session.LoadPlay();  // what a screen shows of the wallet, changing nothing
  } else if (press.op == "state") {
    // A start: what an earlier run left is taken up (the last spin told once, a risk game
    // cut off collected), as the game does with its own store.
    const ResumeRecord resumed = session.Resume();
    const RiskCollect risk = session.ResumeRisk();
    if (const std::optional<RiskPlay> open = OpenRisk(wallet, session, press.machine); open && risk.stored) {
      StoreRisk(wallet, press.machine, open->spin, RiskState{}, true);  // collected: it is over
    }
    out["notice"] = resumed.notice;
    out["riskCollected"] = risk.amount;
  } else if (press.op == "spin") {
    if (press.bet < 0 || press.bet >= kBetRungs || press.lines < 1 || press.lines > kPaylineCount)
      return Refuse(400, "bad \"bet\" or \"lines\"");
    // The series' stake while one runs, as at any press.
    session.LoadPlay();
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
  } else if (press.op == "risk" || press.op == "collect") {
    session.LoadPlay();
    const std::optional<RiskPlay> open = OpenRisk(wallet, session, press.machine);
    if (!open) return Refuse(409, "no risk game on this machine's last spin");
    if (press.op == "collect") {
      const double credit = RiskCollectCredit(open->state);
      if (!(credit > 0)) return Refuse(409, "nothing to collect");
      wallet.Begin();
      session.CommitRisk(credit, 0);
      StoreRisk(wallet, press.machine, open->spin, RiskState{}, true);
      wallet.Commit();
      out["amount"] = credit;
    } else {
      if (press.choice.empty() || BetMultiplier(press.choice, PokerType::Hearts) < 0)
        return Refuse(400, "bad \"choice\"");
      const std::vector<PokerType> deck = StandardDeck();
      Random deal(host.seed(), kPlaySpinStream);
      const RiskDeal d = DecideRiskDeal(open->state, press.choice, deck, deal);
      wallet.Begin();
      session.CommitRisk(d.balanceChange, d.closes ? 0 : d.after.lastWin);
      StoreRisk(wallet, press.machine, open->spin, d.after, d.closes);
      wallet.Commit();
      out["card"] = d.card;
      out["suit"] = d.card >= 0 ? static_cast<int>(deck[static_cast<size_t>(d.card)]) : -1;
      out["multiplier"] = d.multiplier;
      out["balanceChange"] = d.balanceChange;
      out["closes"] = d.closes;
      out["shownWin"] = d.shownWin;
      out["lastWin"] = d.after.lastWin;
      out["times"] = d.after.riskTimes;
    }
  } else if (press.op == "chest") {
    session.LoadPlay();
    const PickRecord pick = session.StoredPick();
    if (!pick.stored || pick.rest.empty()) return Refuse(409, "no treasure pick waits on this machine");
    const int32_t value = pick.rest.front();
    session.OpenChest(value);
    const bool ended = value == 0 || pick.rest.size() == 1;
    if (ended) session.EndPick();
    out["value"] = value;
    out["ended"] = ended;
  } else if (press.op == "topUp") {
    session.LoadPlay();
    const TopUpRecord topUp = session.TakeTopUp();
    out["taken"] = topUp.taken;
    out["amount"] = topUp.taken ? kTopUpCredits : 0.0;
  } else if (press.op == "daily") {
    session.LoadPlay();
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
