// The headless runner.
//
// Sections: option checks, JSON helpers (numbers, credits, symbols, one spin's log line), the
// session (store set-up, scene, the frame loop with its stop rules, the report).
#include "scenes/headless_runner.h"

#include "rules/top_up.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>

#include "base/format.h"
#include "base/random.h"
#include "bonus/bonus_controller.h"
#include "bonus/poker_controller.h"
#include "bonus/wheel_controller.h"
#include "core/machine_data.h"
#include "core/slot_machine.h"
#include "paytable/pay_table.h"
#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/settings.h"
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

// --- the session -------------------------------------------------------------------------------

HeadlessResult RunHeadless(const HeadlessOptions& o, std::ostream* spinLog) {
  HeadlessResult out;
  if (std::string problem = CheckHeadlessOptions(o); !problem.empty()) {
    out.error = problem;
    return out;
  }
  MachineData machineData;
  try {
    machineData = LoadMachineSceneData(o.scene);
  } catch (const MachineDataError& e) {
    out.error = e.what();
    return out;
  }

  SetDataDir(o.dataDir);
  Settings::ResetStore();
  Settings& store = Settings::Store();
  if (o.storeWriter) store.SetFileWriter(o.storeWriter);
  if (SettingsKeys keys(store); o.balance) StoreBalance(keys, *o.balance);
  if (o.server) store.SetString(SlotMachine::kServerUrlKey, ServerAddressWithSlash(*o.server));
  if (!store.unreadable().empty()) {
    out.error = "--data-dir: the settings store in " + o.dataDir.string() + " cannot be read (" + store.unreadable() +
                "); it is left as it is";
    return out;
  }
  if (!store.Save()) {
    out.error = "--data-dir: cannot write the settings store in " + o.dataDir.string();
    return out;
  }
  Random::Game().Seed(o.seed);

  Engine engine;
  engine.BuildScene(o.scene, [&] { BuildMachineScene(machineData); });
  Ref<SlotMachine> machine = SlotMachine::Instance;
  if (!machine) {
    out.error = "--scene: the scene \"" + o.scene + "\" has no machine";
    return out;
  }
  // Nobody watches: with the store writing in the background, spins go on while their saves are
  // written (each one whole, in order, a newer one replacing an older one still waiting).
  machine->revealWaitsForSave = false;
  engine.Step(o.frameSeconds);  // start-up part two
  if (o.bet) {
    machine->betIndex = *o.bet;
    machine->SetBet();
  }
  if (o.lines) {
    machine->lanes = *o.lines;
    machine->SetLine();
  }
  const double startBalance = machine->money;
  if (o.takeOffers) machine->CollectDaily();  // the daily reward, when due (credit "daily")

  // Spin bookkeeping, driven by the machine's events. A spin starts for the ledger at its press,
  // where it is decided and committed; its log line stays open until the next press, so that
  // a jackpot answered in between counts with it.
  int64_t started = 0;
  int64_t evaluated = 0;
  bool wheelPending = false;  // the last evaluation opens the wheel; it has not closed yet
  bool wheelPressed = false;
  double lastProgress = Time::timeAsDouble();
  std::optional<Json> openLine;  // the log line of the spin in play, until the next one starts
  std::map<std::string, double> creditsAtSpinStart;
  double gambled = 0;        // the win the risk game took up for the spin in play
  int32_t chestsOpened = 0;  // chests the treasure pick opened for the spin in play

  auto closeLine = [&] {
    if (!openLine) return;
    const std::map<std::string, double> since = CreditsSince(machine->stats.credits, creditsAtSpinStart);
    auto creditOf = [&](const char* kind) {
      auto it = since.find(kind);
      return it == since.end() ? 0.0 : it->second;
    };
    (*openLine)["credits"] = CreditsJson(since);
    (*openLine)["risk"] = Json{{"gambled", Number(gambled)}, {"net", Number(creditOf("risk"))}};
    (*openLine)["pick"] = Json{{"chests", chestsOpened}, {"credits", Number(creditOf("pick"))}};
    gambled = 0;
    chestsOpened = 0;
    (*openLine)["balance"] = Number(machine->money);
    // Flushed at once: a run cut off loses no line it wrote.
    if (spinLog) *spinLog << openLine->dump() << '\n' << std::flush;
    openLine.reset();
  };
  machine->onColumnLanded.AddListener([&](int32_t) { lastProgress = Time::timeAsDouble(); });
  machine->onSpinDecided.AddListener([&](const SpinOutcome& outcome) {
    lastProgress = Time::timeAsDouble();
    closeLine();  // the committed state is still the one before this spin
    ++started;
    creditsAtSpinStart = machine->stats.credits;
    openLine = SpinJson(started, outcome, machine->symbolTable());
  });
  if (o.afterCommit) machine->onCommitted.AddListener([&](const SpinOutcome&) { o.afterCommit(); });
  machine->onEvaluated.AddListener([&](const EvaluationRecord& record) {
    lastProgress = Time::timeAsDouble();
    ++evaluated;
    wheelPending = machine->CheckBonus(record.bonus);
    wheelPressed = false;
    if (evaluated >= o.spins) machine->isAuto = false;
  });

  std::string stoppedBy;
  auto noSpinCanStart = [&] { return machine->money < kSmallestStake; };
  bool done = false;
  if (o.spins == 0) {
    done = true;
  } else if (noSpinCanStart() && !(o.takeOffers && machine->TakeTopUp())) {
    done = true;
  } else if (!machine->isAuto) {
    machine->ToggleAuto();  // auto mode on; the first spin starts at once
  }

  Ref<WheelController> wheel = WheelController::Instance;
  Ref<PokerController> poker;
  if (machine->payTable) {
    for (const SettingBonus& entry : machine->payTable->settingBonus) {
      if (entry.tyleStyle == TyleStyle::Wild && entry.bonusObj) poker = entry.bonusObj->GetComponent<PokerController>();
    }
  }
  const bool gambling = o.gamble != "none" && poker;
  bool betPlaced = false;
  // Presses a button of the scene the way a player would: only when it shows and takes input.
  auto press = [](const ObjectRef& object) {
    if (!object || !object->activeInHierarchy()) return false;
    Ref<Button> button = object->GetComponent<Button>();
    return button && button->interactable && button->Click();
  };
  auto riskBusy = [&] { return gambling && (machine->inRisk || machine->RiskOffered()); };
  while (!done) {
    engine.Step(o.frameSeconds);
    if (o.afterFrame) o.afterFrame();
    const double now = Time::timeAsDouble();

    // The treasure pick: its button when it shows, then chests in order until the game ends.
    if (!machine->inTreasure && press(machine->butTreasure)) lastProgress = now;
    if (Ref<BonusController> pick = BonusController::Instance; pick && machine->inTreasure && pick->playing()) {
      const ObjectRef first = pick->itemBonus;
      const ObjectRef chests = first ? first->parent() : ObjectRef();
      for (size_t i = 0; chests && i < chests->childCount(); ++i) {
        if (press(chests->GetChild(i))) {
          ++chestsOpened;
          lastProgress = now;
          break;
        }
      }
    }

    if (gambling) {
      if (!machine->inRisk && machine->RiskOffered()) {
        const double win = machine->lastWin;
        if (press(machine->butRisk)) {
          gambled = win;
          betPlaced = false;
          lastProgress = now;
        }
      } else if (machine->inRisk && poker->open() && !poker->dealing()) {
        if (!betPlaced) {
          betPlaced = press(poker->object()->Find("Bets/" + o.gamble));
        } else {
          press(poker->collect ? poker->collect->object() : ObjectRef());  // the bet won: collect
        }
        lastProgress = now;
      }
    }

    if (wheel && wheelPending) {
      if (!wheelPressed && wheel->animator && wheel->animator->isShown() && wheel->spinBut &&
          wheel->spinBut->interactable && !wheel->spinning()) {
        wheelPressed = wheel->spinBut->Click();
        lastProgress = now;
      } else if (wheelPressed && !wheel->spinning()) {
        wheelPending = false;  // paid and handed back to the machine
        lastProgress = now;
      }
    }

    const bool settled = started == evaluated && !wheelPending && !riskBusy() && !machine->inTreasure &&
                         !(machine->butTreasure && machine->butTreasure->activeSelf());
    if (settled && evaluated >= o.spins) {
      done = true;
    } else if (settled && !machine->halted().empty()) {
      stoppedBy = "halted: " + machine->halted();
      done = true;
    } else if (settled && noSpinCanStart() && o.takeOffers && machine->isInput && machine->TakeTopUp()) {
      lastProgress = now;
      if (machine->isAuto) {
        machine->Spin();
      } else {
        machine->ToggleAuto();
      }
    } else if (settled && noSpinCanStart() && o.takeOffers && !machine->isInput && machine->TopUpWait() == 0) {
      // Broke with the top-up due: taken as soon as the machine takes input again.
    } else if (settled && noSpinCanStart()) {
      done = true;
    } else if (now - lastProgress > o.maxIdleSeconds) {
      stoppedBy =
          "stalled: nothing happened for " + FormatInt(static_cast<long long>(o.maxIdleSeconds)) + " s of game time";
      out.stalled = true;
      done = true;
    }
  }
  if (stoppedBy.empty() && evaluated < o.spins && noSpinCanStart()) {
    stoppedBy =
        "balance " + FormatNumber(machine->money) + " is below the smallest stake " + FormatNumber(kSmallestStake);
  }
  closeLine();
  if (!store.WaitForWrites() && stoppedBy.empty()) stoppedBy = "halted: the last spins could not be saved";
  machine->onColumnLanded.RemoveAllListeners();  // they refer to this function's locals
  machine->onEvaluated.RemoveAllListeners();
  machine->onSpinDecided.RemoveAllListeners();
  machine->onCommitted.RemoveAllListeners();

  const MachineStats& stats = machine->stats;
  Json features{{"freeSpinAwards", stats.features.freeSpinAwards},
                {"addedAwards", stats.features.addedAwards},
                {"boosters", stats.features.boosters},
                {"wheels", stats.features.wheels},
                {"fiveWildLines", stats.features.fiveWildLines},
                {"bigWins", stats.features.bigWins}};
  out.report = Json{{"scene", o.scene},
                    {"seed", o.seed},
                    {"spins", evaluated},
                    {"stoppedBy", stoppedBy.empty() ? Json(nullptr) : Json(stoppedBy)},
                    {"startBalance", Number(startBalance)},
                    {"finalBalance", Number(machine->money)},
                    {"storedMm", StoredBalance()},
                    {"stakes", Number(stats.stakes)},
                    {"credits", CreditsJson(stats.credits)},
                    {"freeSpinsPlayed", stats.freeSpinsPlayed},
                    {"features", features},
                    {"symbols", SymbolsJson(machineData)}};
  out.ok = true;
  return out;
}

}  // namespace slots
