// The headless runner.
//
// Sections: option checks, JSON helpers (numbers, credits, symbols, one spin's log line), the
// session (store set-up, scene, the frame loop with its stop rules, the report).
#include "scenes/headless_runner.h"

#include "rules/top_up.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/random.h"
#include "bonus/bonus_controller.h"
#include "bonus/poker_controller.h"
#include "bonus/wheel_controller.h"
#include "core/slot_machine.h"
#include "paytable/pay_table.h"
#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "rules/machine_data.h"
#include "rules/pay_data.h"
#include "scenes/machine_scene.h"
#include "session/balance.h"

namespace slots {

namespace {

using Json = nlohmann::ordered_json;

// The smallest stake a spin can have: one payline at the lowest rung.

// The credit kinds every report and log line lists, even at 0.
constexpr const char* kCreditKinds[] = {"line", "scatter", "wheel", "jackpot", "risk", "pick"};

// The bets --gamble may name.
constexpr std::string_view kGambles[] = {"none", "red", "black", "diamonds", "hearts", "spade", "clubs"};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// --- JSON helpers ------------------------------------------------------------------------------

// Whole amounts as JSON integers (credits are whole in play), anything else as a double.
Json Number(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
    return Json(static_cast<int64_t>(v));
  }
  return Json(v);
}

Json CreditsJson(const std::map<std::string, double>& credits) {
  Json out = Json::object();
  for (const char* kind : kCreditKinds) {
    auto it = credits.find(kind);
    out[kind] = Number(it == credits.end() ? 0.0 : it->second);
  }
  for (const auto& [kind, amount] : credits) {
    if (!out.contains(kind)) out[kind] = Number(amount);
  }
  return out;
}

std::map<std::string, double> CreditsSince(const std::map<std::string, double>& now,
                                           const std::map<std::string, double>& before) {
  std::map<std::string, double> out;
  for (const auto& [kind, amount] : now) {
    auto it = before.find(kind);
    const double delta = amount - (it == before.end() ? 0.0 : it->second);
    if (delta != 0) out[kind] = delta;
  }
  return out;
}

Json SymbolsJson(const MachineData& machine) {
  Json out = Json::array();
  for (const SymbolData& s : machine.symbols) {
    Json pays = Json::array();
    for (int32_t p : s.tylePay) pays.push_back(p);
    out.push_back(Json{{"name", s.name}, {"role", std::string(TyleStyleName(s.tyleStyle))}, {"pays", pays}});
  }
  return out;
}

// The part of a spin's log line the press decided; "credits" and "balance" come later.
Json SpinJson(int64_t spin, const SpinOutcome& o, const SymbolTable& table) {
  const SpinEvaluation& e = o.eval;
  const SpinPermissions& p = o.permissions;
  Json permissions{{"allowWild", p.allowWild},   {"allowScatter", p.allowScatter},   {"allowBonus", p.allowBonus},
                   {"allowOther", p.allowOther}, {"allow2Scatter", p.allow2Scatter}, {"allowWin", p.allowWin}};
  Json window = Json::array();
  for (int32_t row = 0; row < kRowCount; ++row) {
    Json cells = Json::array();
    for (int32_t column = 0; column < kReelCount; ++column) {
      cells.push_back(e.window[static_cast<size_t>(WindowCell(column, row))]);
    }
    window.push_back(cells);
  }
  Json lines = Json::array();
  for (int32_t k = 0; k < e.score.winCount; ++k) {
    const LineWin& l = e.score.wins[static_cast<size_t>(k)];
    lines.push_back(Json{{"payline", l.payline},
                         {"symbol", l.symbol},
                         {"count", l.count},
                         {"pay", Number(table.Pay(l.symbol, l.count) * o.bet)}});
  }
  return Json{{"spin", spin},
              {"totalSpin", o.totalSpin},
              {"permissions", permissions},
              {"window", window},
              {"keepCheck", e.keepCheck},
              {"indexRandom", e.indexRandom},
              {"lanes", o.lanes},
              {"bet", Number(o.bet)},
              {"lines", lines},
              {"scatters", e.census.scatters},
              {"bonus", e.census.totalBonus},
              {"other", e.census.others},
              {"stake", Number(o.stake)},
              {"freeSpinsLeft", e.series.left}};
}

// "mm" as the store on disk holds it; null when absent or not a number.
Json StoredBalance() {
  Settings onDisk(DataPath("settings.json"));
  const std::optional<double> v = slots::StoredBalance(SettingsKeys(onDisk));
  return v ? Number(*v) : Json(nullptr);
}

std::string ServerAddressWithSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

}  // namespace

// --- option checks -----------------------------------------------------------------------------

std::string CheckHeadlessOptions(const HeadlessOptions& o) {
  if (std::find(std::begin(kMachineScenes), std::end(kMachineScenes), o.scene) == std::end(kMachineScenes)) {
    std::string known;
    for (std::string_view s : kMachineScenes) known += (known.empty() ? "" : ", ") + std::string(s);
    return "--scene: unknown scene \"" + o.scene + "\" (known: " + known + ")";
  }
  if (o.spins < 0) return "--spins: must be 0 or more, got " + std::to_string(o.spins);
  if (o.dataDir.empty()) return "--data-dir: a folder is required";
  if (o.balance && (!std::isfinite(*o.balance) || *o.balance < 0)) {
    return "--balance: must be a finite amount of 0 or more";
  }
  if (o.bet && (*o.bet < 0 || *o.bet >= kBetRungs)) {
    return "--bet: the rung must be 0 to " + std::to_string(kBetRungs - 1) + ", got " + std::to_string(*o.bet);
  }
  if (o.lines && (*o.lines < 1 || *o.lines > kPaylineCount)) {
    return "--lines: must be 1 to " + std::to_string(kPaylineCount) + ", got " + std::to_string(*o.lines);
  }
  if (o.server && !StartsWith(*o.server, "http://") && !StartsWith(*o.server, "https://")) {
    return "--server: the address must start with http:// or https://";
  }
  if (std::find(std::begin(kGambles), std::end(kGambles), o.gamble) == std::end(kGambles)) {
    return "--gamble: must be none, red, black, diamonds, hearts, spade or clubs, got \"" + o.gamble + "\"";
  }
  if (!(o.frameSeconds > 0) || !(o.maxIdleSeconds > 0)) return "frame and idle times must be positive";
  return {};
}

namespace {

// --- the session -------------------------------------------------------------------------------

// One headless run, set up, played frame by frame and reported. Each frame plays what a player
// would (the treasure pick, the risk game, the wheel) and then checks the stop rules; a new
// thing to play is one more step called from Frame.
class HeadlessSession {
 public:
  HeadlessSession(const HeadlessOptions& options, std::ostream* spinLog) : o_(options), spinLog_(spinLog) {}
  ~HeadlessSession() { StopListening(); }
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  HeadlessResult Run() {
    if (std::string problem = Prepare(); !problem.empty()) return Failed(std::move(problem));
    if (std::string problem = StartScene(); !problem.empty()) return Failed(std::move(problem));
    Listen();
    StartPlay();
    while (!done_) Frame();
    Finish();
    HeadlessResult out;
    out.ok = true;
    out.stalled = stalled_;
    out.report = Report();
    return out;
  }

 private:
  // What the report says of the run up to one moment.
  struct Ledger {
    int64_t spins = 0;
    double balance = 0;
    MachineStats stats;
  };

  static HeadlessResult Failed(std::string error) {
    HeadlessResult out;
    out.error = std::move(error);
    return out;
  }

  // The machine's data, the data folder and its store; "" when all is ready.
  std::string Prepare() {
    if (std::string problem = CheckHeadlessOptions(o_); !problem.empty()) return problem;
    try {
      machineData_ = LoadMachineSceneData(o_.scene);
    } catch (const MachineDataError& e) {
      return e.what();
    }
    std::string lockError;
    lock_ = LockDataDir(o_.dataDir, &lockError);
    if (!lock_.held()) return "--data-dir: " + lockError + "; it is left as it is";

    SetDataDir(o_.dataDir);
    Settings::ResetStore();
    Settings& store = Settings::Store();
    if (o_.storeWriter) store.SetFileWriter(o_.storeWriter);
    if (SettingsKeys keys(store); o_.balance) StoreBalance(keys, *o_.balance);
    if (o_.server) store.SetString(SlotMachine::kServerUrlKey, ServerAddressWithSlash(*o_.server));
    if (!store.unreadable().empty()) {
      return "--data-dir: the settings store in " + o_.dataDir.string() + " cannot be read (" + store.unreadable() +
             "); it is left as it is";
    }
    if (!store.Save()) return "--data-dir: cannot write the settings store in " + o_.dataDir.string();
    Random::Game().Seed(o_.seed);
    return {};
  }

  // The scene, its start-up and the run's bet and lines; "" when the machine is ready.
  std::string StartScene() {
    engine_.emplace();
    engine_->BuildScene(o_.scene, [&] { BuildMachineScene(machineData_); });
    machine_ = SlotMachine::Instance;
    if (!machine_) return "--scene: the scene \"" + o_.scene + "\" has no machine";
    // Nobody watches: with the store writing in the background, spins go on while their saves are
    // written (each one whole, in order, a newer one replacing an older one still waiting).
    machine_->revealWaitsForSave = false;
    engine_->Step(o_.frameSeconds);  // start-up part two
    // A chosen server's first answer is awaited on the wall clock (no game time passes, so a
    // seeded run plays the same however fast the server is); then, when it holds the money,
    // its state.
    const auto asked = std::chrono::steady_clock::now();
    while (machine_->ContactInFlight()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    machine_->HearContact();
    while (machine_->serverPlay() && machine_->waitingForServer() &&
           std::chrono::steady_clock::now() - asked < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      engine_->Step(o_.frameSeconds);
    }
    if (o_.bet) {
      machine_->betIndex = *o_.bet;
      machine_->SetBet();
    }
    if (o_.lines) {
      machine_->lanes = *o_.lines;
      machine_->SetLine();
    }
    startBalance_ = machine_->money;
    committed_ = Ledger{0, machine_->money, machine_->stats};
    if (o_.takeOffers) machine_->CollectDaily();  // the daily reward, when due (credit "daily")
    wheel_ = WheelController::Instance;
    if (machine_->payTable) {
      for (const SettingBonus& entry : machine_->payTable->settingBonus) {
        if (entry.tyleStyle == TyleStyle::Wild && entry.bonusObj) {
          poker_ = entry.bonusObj->GetComponent<PokerController>();
        }
      }
    }
    gambling_ = o_.gamble != "none" && poker_;
    return {};
  }

  // Spin bookkeeping, driven by the machine's events. A spin starts for the ledger at its press,
  // where it is decided and committed; its log line stays open until the next press, so that
  // a jackpot answered in between counts with it.
  void Listen() {
    machine_->onColumnLanded.AddListener([this](int32_t) { lastProgress_ = Time::timeAsDouble(); });
    machine_->onSpinDecided.AddListener([this](const SpinOutcome& outcome) {
      lastProgress_ = Time::timeAsDouble();
      CloseLine();  // the committed state is still the one before this spin
      ++started_;
      creditsAtSpinStart_ = machine_->stats.credits;
      openLine_ = SpinJson(started_, outcome, machine_->symbolTable());
    });
    if (o_.afterCommit) machine_->onCommitted.AddListener([this](const SpinOutcome&) { o_.afterCommit(); });
    machine_->onEvaluated.AddListener([this](const EvaluationRecord& record) {
      lastProgress_ = Time::timeAsDouble();
      ++evaluated_;
      wheelPending_ = machine_->CheckBonus(record.bonus);
      wheelPressed_ = false;
      if (evaluated_ >= o_.spins) machine_->isAuto = false;
    });
  }

  // The listeners refer to this session.
  void StopListening() {
    if (!machine_) return;
    machine_->onColumnLanded.RemoveAllListeners();
    machine_->onEvaluated.RemoveAllListeners();
    machine_->onSpinDecided.RemoveAllListeners();
    machine_->onCommitted.RemoveAllListeners();
  }

  bool NoSpinCanStart() const { return machine_->money < kSmallestStake; }

  void StartPlay() {
    lastProgress_ = Time::timeAsDouble();
    if (o_.spins == 0) {
      done_ = true;
    } else if (NoSpinCanStart() && !(o_.takeOffers && machine_->TakeTopUp())) {
      done_ = true;
    } else if (!machine_->isAuto) {
      machine_->ToggleAuto();  // auto mode on; the first spin starts at once
    }
  }

  void Frame() {
    engine_->Step(o_.frameSeconds);
    if (o_.afterFrame) o_.afterFrame();
    const double now = Time::timeAsDouble();
    PlayTreasure(now);
    PlayRisk(now);
    PlayWheel(now);
    CheckStop(now);
  }

  // Presses a button of the scene the way a player would: only when it shows and takes input.
  static bool Press(const ObjectRef& object) {
    if (!object || !object->activeInHierarchy()) return false;
    Ref<Button> button = object->GetComponent<Button>();
    return button && button->interactable && button->Click();
  }

  // The treasure pick: its button when it shows, then chests in order until the game ends.
  void PlayTreasure(double now) {
    if (!machine_->inTreasure && Press(machine_->butTreasure)) lastProgress_ = now;
    Ref<BonusController> pick = BonusController::Instance;
    if (!pick || !machine_->inTreasure || !pick->playing()) return;
    const ObjectRef first = pick->itemBonus;
    const ObjectRef chests = first ? first->parent() : ObjectRef();
    for (size_t i = 0; chests && i < chests->childCount(); ++i) {
      if (Press(chests->GetChild(i))) {
        ++chestsOpened_;
        lastProgress_ = now;
        return;
      }
    }
  }

  // With --gamble: the risk button after a paid win, the one bet, and the collect when it won.
  void PlayRisk(double now) {
    if (!gambling_) return;
    if (!machine_->inRisk && machine_->RiskOffered()) {
      const double win = machine_->lastWin;
      if (Press(machine_->butRisk)) {
        gambled_ = win;
        betPlaced_ = false;
        lastProgress_ = now;
      }
    } else if (machine_->inRisk && poker_->open() && !poker_->dealing()) {
      if (!betPlaced_) {
        betPlaced_ = Press(poker_->object()->Find("Bets/" + o_.gamble));
      } else {
        Press(poker_->collect ? poker_->collect->object() : ObjectRef());  // the bet won: collect
      }
      lastProgress_ = now;
    }
  }

  // The wheel an evaluation opened: its spin button once it shows, then wait for it to pay.
  void PlayWheel(double now) {
    if (!wheel_ || !wheelPending_) return;
    if (!wheelPressed_ && wheel_->animator && wheel_->animator->isShown() && wheel_->spinBut &&
        wheel_->spinBut->interactable && !wheel_->spinning()) {
      wheelPressed_ = wheel_->spinBut->Click();
      lastProgress_ = now;
    } else if (wheelPressed_ && !wheel_->spinning()) {
      wheelPending_ = false;  // paid and handed back to the machine
      lastProgress_ = now;
    }
  }

  bool RiskBusy() const { return gambling_ && (machine_->inRisk || machine_->RiskOffered()); }

  // Every spin started is evaluated and nothing it opened is still in play.
  bool Settled() const {
    return started_ == evaluated_ && !wheelPending_ && !RiskBusy() && !machine_->inTreasure &&
           !(machine_->butTreasure && machine_->butTreasure->activeSelf());
  }

  // The stop rules, and the free top-up with --take-offers.
  void CheckStop(double now) {
    const bool settled = Settled();
    if (settled && evaluated_ >= o_.spins) {
      done_ = true;
    } else if (settled && !machine_->halted().empty()) {
      stoppedBy_ = "halted: " + machine_->halted();
      done_ = true;
    } else if (settled && NoSpinCanStart() && o_.takeOffers && machine_->isInput && machine_->TakeTopUp()) {
      lastProgress_ = now;
      if (machine_->isAuto) {
        machine_->Spin();
      } else {
        machine_->ToggleAuto();
      }
    } else if (settled && NoSpinCanStart() && o_.takeOffers && !machine_->isInput && machine_->TopUpWait() == 0) {
      // Broke with the top-up due: taken as soon as the machine takes input again.
    } else if (settled && NoSpinCanStart()) {
      done_ = true;
    } else if (machine_->waitingForServer()) {
      // The server answers in its own time, not the game's: wait for it on the wall clock.
      lastProgress_ = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (now - lastProgress_ > o_.maxIdleSeconds) {
      stoppedBy_ =
          "stalled: nothing happened for " + FormatInt(static_cast<long long>(o_.maxIdleSeconds)) + " s of game time";
      stalled_ = true;
      done_ = true;
    }
  }

  // Writes the log line of the spin in play, once everything it brought is in.
  void CloseLine() {
    if (!openLine_) return;
    const std::map<std::string, double> since = CreditsSince(machine_->stats.credits, creditsAtSpinStart_);
    auto creditOf = [&](const char* kind) {
      auto it = since.find(kind);
      return it == since.end() ? 0.0 : it->second;
    };
    (*openLine_)["credits"] = CreditsJson(since);
    (*openLine_)["risk"] = Json{{"gambled", Number(gambled_)}, {"net", Number(creditOf("risk"))}};
    (*openLine_)["pick"] = Json{{"chests", chestsOpened_}, {"credits", Number(creditOf("pick"))}};
    gambled_ = 0;
    chestsOpened_ = 0;
    (*openLine_)["balance"] = Number(machine_->money);
    // Flushed at once: a run cut off loses no line it wrote.
    if (spinLog_) *spinLog_ << openLine_->dump() << '\n' << std::flush;
    openLine_.reset();
    NoteLedger();
  }

  // The ledger as it stands, with the save that holds it: it counts once that save is written.
  void NoteLedger() {
    unsaved_.emplace_back(Settings::Store().newestTicket(), Ledger{evaluated_, machine_->money, machine_->stats});
  }

  void Finish() {
    if (stoppedBy_.empty() && evaluated_ < o_.spins && NoSpinCanStart()) {
      stoppedBy_ =
          "balance " + FormatNumber(machine_->money) + " is below the smallest stake " + FormatNumber(kSmallestStake);
    }
    CloseLine();
    NoteLedger();
    Settings& store = Settings::Store();
    if (!store.WaitForWrites() && stoppedBy_.empty()) stoppedBy_ = "halted: the last spins could not be saved";
    // The report counts what reached the file: the newest ledger whose save was written (a
    // newer state written holds every older one).
    for (const auto& [ticket, ledger] : unsaved_) {
      if (store.StateOf(ticket) == Settings::SaveState::Written) committed_ = ledger;
    }
    unsaved_.clear();
    StopListening();
  }

  Json Report() const {
    const MachineStats& stats = committed_.stats;
    Json features{{"freeSpinAwards", stats.features.freeSpinAwards},
                  {"addedAwards", stats.features.addedAwards},
                  {"boosters", stats.features.boosters},
                  {"wheels", stats.features.wheels},
                  {"fiveWildLines", stats.features.fiveWildLines},
                  {"bigWins", stats.features.bigWins}};
    return Json{{"scene", o_.scene},
                {"seed", o_.seed},
                {"spins", committed_.spins},
                {"stoppedBy", stoppedBy_.empty() ? Json(nullptr) : Json(stoppedBy_)},
                {"startBalance", Number(startBalance_)},
                {"finalBalance", Number(committed_.balance)},
                {"storedMm", StoredBalance()},
                {"serverPlay", machine_ && machine_->serverPlay()},
                {"stakes", Number(stats.stakes)},
                {"credits", CreditsJson(stats.credits)},
                {"freeSpinsPlayed", stats.freeSpinsPlayed},
                {"features", features},
                {"symbols", SymbolsJson(machineData_)}};
  }

  const HeadlessOptions& o_;
  std::ostream* spinLog_;
  // Released last: the folder is this run's until everything else is gone.
  DataDirLock lock_;
  MachineData machineData_;
  std::optional<Engine> engine_;
  Ref<SlotMachine> machine_;
  Ref<WheelController> wheel_;
  Ref<PokerController> poker_;
  bool gambling_ = false;

  // The run's progress.
  int64_t started_ = 0;
  int64_t evaluated_ = 0;
  bool wheelPending_ = false;  // the last evaluation opens the wheel; it has not closed yet
  bool wheelPressed_ = false;
  bool betPlaced_ = false;
  double lastProgress_ = 0;
  bool done_ = false;
  bool stalled_ = false;
  std::string stoppedBy_;

  // The spin in play.
  std::optional<Json> openLine_;  // its log line, until the next one starts
  std::map<std::string, double> creditsAtSpinStart_;
  double gambled_ = 0;        // the win the risk game took up
  int32_t chestsOpened_ = 0;  // chests the treasure pick opened

  // The ledger: where the run started, what reached the file, and what waits for its save.
  double startBalance_ = 0;
  Ledger committed_;
  std::vector<std::pair<Settings::Ticket, Ledger>> unsaved_;
};

}  // namespace

HeadlessResult RunHeadless(const HeadlessOptions& options, std::ostream* spinLog) {
  return HeadlessSession(options, spinLog).Run();
}

}  // namespace slots
