// SlotMachine in server play: the server holds the money and decides every press; the machine
// sends the press and presents the answer with the same timings as a spin decided here.
//
// A press rolls the reels at once. The answer carries the seed and the state the server
// decided the spin from, and the machine decides it again with the same rules (DecideSpin) to
// show it cell for cell; the money it shows is the server's. An answer that comes before the
// first column lands changes no timing; a later one keeps the columns marking time in whole
// steps (as a save still being written does) and, once it is slow, says so. A press that
// gets no answer (a time-out, a server away or failing) is sent again with the same
// identifier until it is answered, and the server answers a press it already played with what
// it decided then: nothing plays twice. Only a refused press is "not played": the reels land
// on what they showed and the balance is the server's.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "base/format.h"
#include "bonus/poker_controller.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "online/server_link.h"
#include "platform/device.h"
#include "platform/http.h"
#include "progression/experience.h"
#include "session/server_play.h"

namespace slots {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kPlayPath = "SLOTs/PHP/play.php";
constexpr float kPollSeconds = 0.02f;
constexpr float kRetrySeconds = 1.0f;
constexpr double kSlowSeconds = 2.0;    // a press waiting this long is said to be slow
constexpr double kPressTransfer = 5.0;  // one try of a press, connection and answer

WebLimits PlayLimits() {
  WebLimits limits;
  limits.kind = "play";
  limits.maxInFlight = 2;
  limits.connectSeconds = kPressTransfer;
  limits.transferSeconds = kPressTransfer;
  return limits;
}

std::shared_ptr<WebRequest> PostPlay(WebRequest::Fields form) {
  form.push_back({"device", DeviceId()});
  const std::string secret = StoredSecret();
  if (!secret.empty()) form.push_back({"secret", secret});
  return WebRequest::PostForm(ServerAddress() + std::string(kPlayPath), form, PlayLimits());
}

// A refusal is the server's word on the press: asking again would get the same.
bool Refused(long status) { return status == 400 || status == 403 || status == 404 || status == 409; }

FreeSpinSeries SeriesOf(const Json& j) {
  FreeSpinSeries s;
  if (!j.is_object()) return s;
  s.left = j.value("left", 0);
  s.indexRandom = j.value("symbol", -1);
  s.betIndex = j.value("bet", 0);
  s.lanes = j.value("lanes", kPaylineCount);
  return s;
}

double Number(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_number() ? j[key].get<double>() : 0.0;
}

PickRecord PickOf(const Json& answer) {
  PickRecord pick;
  const Json& j = answer.contains("pick") ? answer["pick"] : Json();
  if (!j.is_object() || !j["rest"].is_array() || !j["paid"].is_array()) return pick;
  for (const Json& v : j["rest"]) pick.rest.push_back(v.is_number_integer() ? v.get<int32_t>() : 0);
  for (const Json& v : j["paid"]) pick.paid.push_back(v.is_number_integer() ? v.get<int32_t>() : 0);
  pick.stored = true;
  return pick;
}

}  // namespace

void SlotMachine::HeardFromServer(const WebRequest& reply) {
  contactPending_ = false;
  if (serverPlay_ || reply.responseHeader(std::string(kServerPlayHeader)) != "1") return;
  std::fprintf(stderr, "machine: the server holds the money: every press is decided there\n");
  serverPlay_ = true;
  Settings& store = Settings::Store();
  if (store.GetString(kServerPlayKey, "") != ServerAddress()) {
    store.SetString(kServerPlayKey, ServerAddress());
    store.Save();
  }
  // The risk game is not played against the server; a win is never offered to it.
  riskUsed_ = true;
  StartTask(ServerState());
}

std::string SlotMachine::NextPressId() {
  if (pressPrefix_ == 0) {
    std::random_device device;
    pressPrefix_ = (uint64_t{device()} << 32 | device()) | 1;
  }
  char id[48];
  std::snprintf(id, sizeof id, "%016llx-%lld", static_cast<unsigned long long>(pressPrefix_),
                static_cast<long long>(++pressCount_));
  return id;
}

Task SlotMachine::ServerState() {
  awaitingServer_ = true;
  for (;;) {
    const std::shared_ptr<WebRequest> request = PostPlay({{"op", "state"}, {"machine", gameID}});
    while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
    KeepHandedOutSecret(*request);
    if (request->responseCode() == 200) {
      const Json state = Json::parse(request->text(), nullptr, false);
      if (state.is_object()) {
        const FreeSpinSeries series = SeriesOf(state["series"]);
        serverPick_ = PickOf(state);
        session_.AdoptServerFigures(Number(state, "balance"), state.value("totalSpin", 0), series, serverPick_.stored);
        Sync();
        ShowMoney(money);
        const std::string notice = state.value("notice", std::string());
        if (!notice.empty()) ShowNotice(notice);
        if (Experience::Instance && state["experience"].is_object()) {
          const Json& e = state["experience"];
          Experience::Instance->Show({e.value("level", 1), e.value("current", 0), e.value("total", 0)}, false);
        }
        TakeUp(Number(state, "booster"), series.left > 0 ? std::optional<FreeSpinSeries>(series) : std::nullopt);
        awaitingServer_ = false;
        // Automatic play waited for the state.
        if (isAuto && isInput && !presenting_ && series.left <= 0) Spin();
        co_return;
      }
    }
    // Away or failing: asked again; a press meanwhile waits for it.
    co_await WaitSeconds(kRetrySeconds);
  }
}

void SlotMachine::PressOnServer() {
  if (awaitingServer_) {
    ShowNotice("WAITING FOR THE SERVER…");
    return;
  }
  for (const ObjectRef& button : disableWhenSpin) detail::SetInteractable(button, false);
  ClearChoice();
  awaitingServer_ = true;
  presenting_ = true;
  serverJackpot_ = 0;
  DoRoll();
  if (spinSound) spinSound->Play();
  StartTask(ServerPress(NextPressId(), betIndex, lanes));
}

Task SlotMachine::ServerPress(std::string press, int32_t bet, int32_t lines) {
  const auto start = std::chrono::steady_clock::now();
  bool toldSlow = false;
  for (;;) {
    const std::shared_ptr<WebRequest> request = PostPlay({{"op", "spin"},
                                                          {"machine", gameID},
                                                          {"press", press},
                                                          {"bet", std::to_string(bet)},
                                                          {"lines", std::to_string(lines)}});
    while (!request->isDone()) {
      co_await WaitSeconds(kPollSeconds);
      if (!toldSlow && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kSlowSeconds) {
        toldSlow = true;
        ShowNotice("THE SERVER IS SLOW: YOUR SPIN WAITS FOR ITS ANSWER", 0);
      }
    }
    KeepHandedOutSecret(*request);
    const long status = request->responseCode();
    if (status == 200) {
      if (toldSlow && noticeLabel) noticeLabel->object()->SetActive(false);
      PresentServerSpin(request->text());
      co_return;
    }
    if (Refused(status)) {
      if (toldSlow && noticeLabel) noticeLabel->object()->SetActive(false);
      std::string why = request->text();
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      NotPlayed(why.empty() ? "THE SERVER REFUSED IT" : why);
      co_return;
    }
    // No answer: the same press again, until it is answered.
    if (!toldSlow) {
      toldSlow = true;
      ShowNotice("THE SERVER IS AWAY: YOUR SPIN WAITS FOR ITS ANSWER", 0);
    }
    co_await WaitSeconds(kRetrySeconds);
  }
}

void SlotMachine::PresentServerSpin(const std::string& body) {
  const Json answer = Json::parse(body, nullptr, false);
  if (!answer.is_object() || !answer["from"].is_object() || !answer["seed"].is_string()) {
    NotPlayed("THE SERVER'S ANSWER COULD NOT BE READ");
    return;
  }
  const Json& from = answer["from"];
  SpinState state;
  state.balance = Number(from, "balance");
  state.totalSpin = from.value("totalSpin", 0);
  state.betIndex = from.value("bet", 0);
  state.lanes = from.value("lanes", kPaylineCount);
  state.boosterSeconds = static_cast<float>(Number(from, "booster"));
  state.series = SeriesOf(from["series"]);
  uint64_t seed = 0;
  try {
    seed = std::stoull(answer["seed"].get<std::string>());
  } catch (const std::exception&) {
    NotPlayed("THE SERVER'S ANSWER COULD NOT BE READ");
    return;
  }
  if (!CanSpin(state)) {
    NotPlayed("THE SERVER'S ANSWER COULD NOT BE READ");
    return;
  }
  // The very spin the server decided: the same rules over the same state and seed.
  Random random(seed, kPlaySpinStream);
  SpinOutcome o;
  DecideSpin(rules(), state, random, o);
  if (answer["window"].is_array() && answer["window"].get<std::vector<int32_t>>() !=
                                         std::vector<int32_t>(o.eval.window.begin(), o.eval.window.end())) {
    std::fprintf(stderr, "machine: the server decided another window (its machine files differ from ours)\n");
  }
  const Json& credits = answer["credits"];
  serverJackpot_ = credits.is_object() ? Number(credits, "jackpot") : 0;
  onSpinDecided.Invoke(o);
  outcome_ = o;
  permissions = o.permissions;
  serverPick_ = PickOf(answer);
  session_.AdoptServerFigures(Number(answer, "balance"), answer.value("totalSpin", o.after.totalSpin),
                              SeriesOf(answer["series"]), serverPick_.stored);
  session_.BookServerSpin(o);
  if (serverJackpot_ > 0) session_.BookServerCredit(CreditKind::Jackpot, serverJackpot_);
  Sync();
  if (Experience::Instance && answer["experience"].is_object()) {
    const Json& e = answer["experience"];
    Experience::Instance->Show({e.value("level", 1), e.value("current", 0), e.value("total", 0)},
                               answer.value("levelRose", false));
    ShowLevel();
  }
  if (answer.contains("pot") && answer["pot"].is_number()) {
    jackpot = answer["pot"].get<double>();
    detail::SetText(labelJackpot, "<color=yellow>JACKPOT:</color> " + FormatNumber(jackpot));
  }
  riskUsed_ = false;  // a new win to gamble, once it is shown
  ShowStakeTaken(outcome_);
  onCommitted.Invoke(outcome_);
  awaitingServer_ = false;
}

void SlotMachine::NotPlayed(const std::string& why) {
  // The reels land where they were, with nothing to evaluate.
  SpinOutcome none = outcome_;
  const Window shown = outcome_.eval.window;
  none.eval = SpinEvaluation{};
  none.eval.window = shown;
  none.eval.series = series();
  none.stake = 0;
  none.contribution = 0;
  none.experience = 0;
  none.extensions = {};
  for (size_t c = 0; c < none.columns.size(); ++c) {
    ColumnLanding& landing = none.columns[c];
    for (int32_t r = 0; r < kRowCount; ++r)
      landing.cells[static_cast<size_t>(r)] = shown[static_cast<size_t>(WindowCell(static_cast<int32_t>(c), r))];
    landing.report = LandingReport{};
    landing.report.lastColumn = c + 1 == none.columns.size();
    landing.holdBack = {};
  }
  outcome_ = none;
  awaitingServer_ = false;
  if (isAuto) ToggleAuto();
  std::fprintf(stderr, "machine: the server did not play the spin: %s\n", why.c_str());
  ShowNotice("NOT PLAYED: " + why);
  StartTask(ServerState());  // the balance as the server holds it
}

void SlotMachine::TakeFigures(double balance, int32_t spins, PickRecord pick, CreditKind kind, double credit) {
  serverPick_ = std::move(pick);
  session_.AdoptServerFigures(balance, spins, series(), serverPick_.stored);
  if (credit != 0) session_.BookServerCredit(kind, credit);
  Sync();
}

Task SlotMachine::ServerCredit(std::string op) {
  for (int tries = 0; tries < 10; ++tries) {
    const std::shared_ptr<WebRequest> request = PostPlay({{"op", op}, {"machine", gameID}, {"press", NextPressId()}});
    while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
    KeepHandedOutSecret(*request);
    if (request->responseCode() == 200) {
      const Json answer = Json::parse(request->text(), nullptr, false);
      if (!answer.is_object()) break;
      TakeFigures(Number(answer, "balance"), answer.value("totalSpin", totalSpin), PickOf(answer),
                  op == "daily" ? CreditKind::Daily : CreditKind::TopUp, Number(answer, "amount"));
      ShowMoney(money);
      RefreshOffer();
      co_return;
    }
    if (Refused(request->responseCode())) break;
    co_await WaitSeconds(kRetrySeconds);
  }
  StartTask(ServerState());
}

Task SlotMachine::ServerChest(std::string press) {
  for (;;) {
    const std::shared_ptr<WebRequest> request = PostPlay({{"op", "chest"}, {"machine", gameID}, {"press", press}});
    while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
    KeepHandedOutSecret(*request);
    const long status = request->responseCode();
    if (status == 200 || Refused(status)) {
      const Json answer = Json::parse(request->text(), nullptr, false);
      if (status == 200 && answer.is_object()) {
        TakeFigures(Number(answer, "balance"), answer.value("totalSpin", totalSpin), PickOf(answer), CreditKind::Pick,
                    Number(answer, "value"));
        ShowMoney(money);
      }
      --chestsAsked_;
      co_return;
    }
    co_await WaitSeconds(kRetrySeconds);  // the same chest again, until it is answered
  }
}

Task SlotMachine::ServerRisk(std::string type) {
  const std::string press = NextPressId();
  RiskDeal deal;  // no card: refused, the game ends with nothing changed
  for (;;) {
    const std::shared_ptr<WebRequest> request =
        PostPlay({{"op", "risk"}, {"machine", gameID}, {"press", press}, {"choice", type}});
    while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
    KeepHandedOutSecret(*request);
    const long status = request->responseCode();
    if (status == 200) {
      const Json answer = Json::parse(request->text(), nullptr, false);
      if (answer.is_object()) {
        deal.card = answer.value("card", -1);
        deal.multiplier = answer.value("multiplier", -1);
        deal.balanceChange = Number(answer, "balanceChange");
        deal.closes = answer.value("closes", true);
        deal.shownWin = Number(answer, "shownWin");
        deal.after.lastWin = Number(answer, "lastWin");
        deal.after.riskTimes = answer.value("times", 0);
        const Ref<PokerController> poker = detail::RiskGameOf(payTable);
        // The card shown is one of the suit the server dealt, should our deck be another.
        const int suit = answer.value("suit", -1);
        if (poker && deal.card >= 0 &&
            (static_cast<size_t>(deal.card) >= poker->pokers.size() ||
             static_cast<int>(poker->pokers[static_cast<size_t>(deal.card)].pokerType) != suit)) {
          deal.card = -1;
          for (size_t i = 0; i < poker->pokers.size(); ++i) {
            if (static_cast<int>(poker->pokers[i].pokerType) == suit) {
              deal.card = static_cast<int32_t>(i);
              break;
            }
          }
        }
        TakeFigures(Number(answer, "balance"), answer.value("totalSpin", totalSpin), PickOf(answer), CreditKind::Risk,
                    deal.balanceChange);
      }
      break;
    }
    if (Refused(status)) {
      ShowNotice("NOT PLAYED: THE SERVER REFUSED THE DEAL");
      break;
    }
    co_await WaitSeconds(kRetrySeconds);  // the same deal again, until it is answered
  }
  if (const Ref<PokerController> poker = detail::RiskGameOf(payTable)) poker->TakeDeal(deal);
  --riskAsked_;
}

Task SlotMachine::ServerRiskCollect(std::string press) {
  for (;;) {
    const std::shared_ptr<WebRequest> request = PostPlay({{"op", "collect"}, {"machine", gameID}, {"press", press}});
    while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
    KeepHandedOutSecret(*request);
    const long status = request->responseCode();
    if (status == 200 || Refused(status)) {
      const Json answer = Json::parse(request->text(), nullptr, false);
      if (status == 200 && answer.is_object()) {
        TakeFigures(Number(answer, "balance"), answer.value("totalSpin", totalSpin), PickOf(answer), CreditKind::Risk,
                    Number(answer, "amount"));
      }
      break;
    }
    co_await WaitSeconds(kRetrySeconds);
  }
  --riskAsked_;
}

}  // namespace slots
