// SlotMachine: the bonus games beside the reels, as the machine sees them: the risk card game
// (the risk button, its offer and its money), the treasure pick (opened when the fortune wheel
// has stopped, decided with the spin that opened the wheel, offered by its button) and what a start takes up of a game
// cut off.
//
// Stored beside "mm", each in the same save as the balance change it goes with:
//   "riskGame"      a risk game in play with a pending amount: {"machine", "pending"}; absent
//                   when none is open or nothing is pending. A start collects it.
//   "treasurePick"  a treasure pick to play: {"machine", "chests": the decided chests in
//                   opening order, "opened": how many are open and paid}. Stored with the
//                   spin that opens the wheel; each chest's credit updates it; forgotten when
//                   the game is decided. A start offers it again.
#include <nlohmann/json.hpp>
#include <vector>

#include "bonus/bonus_controller.h"
#include "bonus/poker_controller.h"
#include "bonus/wheel_controller.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "effects/fairy_controller.h"
#include "paytable/pay_table.h"
#include "platform/format.h"
#include "platform/settings.h"
#include "rules/treasure_rules.h"

namespace slots {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kRiskKey = "riskGame";
constexpr std::string_view kPickKey = "treasurePick";

// The stored picks, oldest first: the record itself, then the games queued behind it ("queued").
// A wheel that opens while a pick still waits (its CHEST not pressed yet, or another machine's)
// queues its game: it never replaces one not played. Empty when absent or unreadable.
std::vector<Json> StoredGames(const Settings& store) {
  std::vector<Json> games;
  if (!store.HasKey(kPickKey)) return games;
  Json record = Json::parse(store.GetString(kPickKey, ""), nullptr, false);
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

void StoreGames(Settings& store, const std::vector<Json>& games) {
  if (games.empty()) {
    store.DeleteKey(kPickKey);
    return;
  }
  Json record = games.front();
  if (games.size() > 1) record["queued"] = Json(std::vector<Json>(games.begin() + 1, games.end()));
  store.SetString(kPickKey, record.dump());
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

// The stored pick this machine plays next, or null.
Json StoredPick(const Settings& store, const std::string& machine) {
  const std::vector<Json> games = StoredGames(store);
  const int i = FirstGame(games, machine);
  return i < 0 ? Json(nullptr) : games[static_cast<size_t>(i)];
}

int32_t Opened(const Json& pick) {
  const Json& opened = pick.contains("opened") ? pick["opened"] : Json();
  if (!opened.is_number_integer()) return 0;
  const int64_t n = opened.get<int64_t>();
  return n < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(pick["chests"].size())));
}

Ref<PokerController> RiskGameOf(const Ref<PayTable>& table) {
  const ObjectRef panel = detail::FeaturePanel(table, TyleStyle::Wild);
  return panel ? panel->GetComponent<PokerController>() : Ref<PokerController>();
}

}  // namespace

void SlotMachine::ForgetBonusGames(Settings& store) {
  store.DeleteKey(kRiskKey);
  store.DeleteKey(kPickKey);
}

void SlotMachine::ConnectBonusGames() {
  const Ref<SlotMachine> self = Instance;
  if (Ref<PokerController> poker = RiskGameOf(payTable)) {
    poker->gambledWin = [self] { return self ? self->lastWin : 0.0; };
    poker->onCommit = [self](double change, double pending) {
      if (self) self->CommitRisk(change, pending);
    };
    poker->onShow = [self](double change, double win) {
      if (!self) return;
      self->ShowMoney(self->shownMoney + change);
      self->SetWin(win);
    };
    poker->onClosed = [self] {
      if (self) self->CloseBonus(TyleStyle::Wild);
    };
    poker->revealHeld = [self] { return self && self->RevealHeld(); };
  }
  if (Ref<BonusController> pick = BonusController::Instance; pick && treasurePanel) {
    pick->onCredit = [self](int32_t value) {
      if (self) self->CommitPick(value);
    };
    pick->onEnded = [self] {
      if (self) self->EndPick();
    };
    pick->onShowWin = [self](double total) {
      if (self) self->SetWin(total);
    };
    pick->onClosed = [self] {
      if (self) self->CloseTreasure();
    };
    pick->revealHeld = [self] { return self && self->RevealHeld(); };
  }
  if (butTreasure) {
    if (Ref<Button> button = butTreasure->GetComponent<Button>()) {
      button->onClick.AddListener([self] {
        if (self) self->OpenTreasure();
      });
    }
  }
}

void SlotMachine::UpdateTreasureButton() {
  if (!butTreasure) return;
  // Offered between spins while a pick waits (the wheel's spin stored it); play goes on meanwhile.
  const bool offered = !inTreasure && !presenting_ && !inRisk && !inBonus && treasureWaiting_ && halted_.empty() &&
                       !(WheelController::Instance && WheelController::Instance->spinning());
  if (butTreasure->activeSelf() != offered) butTreasure->SetActive(offered);
}

int32_t SlotMachine::TreasureChests() const {
  Ref<BonusController> pick = BonusController::Instance;
  if (!pick || !treasurePanel || !pick->itemBonus || !pick->itemBonus->parent()) return 0;
  return static_cast<int32_t>(pick->itemBonus->parent()->childCount());
}

void SlotMachine::StoreTreasurePick(const SpinOutcome& o, Settings& store) {
  const int32_t chests = TreasureChests();
  if (!o.eval.wheelOpens || chests <= 0) return;
  const uint64_t lineBet = PayData::betline[static_cast<size_t>(o.betIndex)];
  // A stream of its own, seeded by the spin: the spins' draws stay what they were without it.
  uint64_t seed = 0xcbf29ce484222325ull;
  for (const char ch : gameID) seed = (seed ^ static_cast<unsigned char>(ch)) * 0x100000001b3ull;
  Random random(seed ^ static_cast<uint64_t>(static_cast<uint32_t>(o.totalSpin)), 0x7e);
  const std::vector<int32_t> decided = DecideTreasurePick(chests, lineBet, o.lanes, random);
  std::vector<Json> games = StoredGames(store);
  games.push_back(Json{{"machine", gameID}, {"chests", decided}, {"opened", 0}});
  StoreGames(store, games);
  treasureWaiting_ = true;
}

void SlotMachine::OpenTreasure() {
  Ref<BonusController> pick = BonusController::Instance;
  if (!pick || !treasurePanel || inTreasure) return;
  const Json stored = StoredPick(Settings::Store(), gameID);
  if (!stored.is_object()) return;
  const std::vector<int32_t> chests = stored["chests"].get<std::vector<int32_t>>();
  const int32_t opened = Opened(stored);
  // What is left of the game: a start after a cut-off pick deals the remaining chests.
  std::vector<int32_t> rest(chests.begin() + opened, chests.end());
  if (rest.empty()) {
    EndPick();  // played to its end before a cut-off: forgotten, the next one offered
    return;
  }
  StopTask(autoSpinCorotine);
  inTreasure = true;
  detail::Fire(mainGame, "Hide");
  treasurePanel->SetActive(true);
  detail::Fire(treasurePanel, "Show");
  pick->decided = rest;
  pick->UpdateData();
}

void SlotMachine::CommitPick(int32_t value) {
  Settings& store = Settings::Store();
  Settings::Batch batch(store);
  money += value;
  store.SetString("mm", FormatShortest(money));
  std::vector<Json> games = StoredGames(store);
  if (const int i = FirstGame(games, gameID); i >= 0) {
    Json& game = games[static_cast<size_t>(i)];
    game["opened"] = Opened(game) + 1;
    StoreGames(store, games);
  }
  // Off the main thread: the chest shows its content (BonusController asks RevealHeld) and
  // the balance its credit once the save is in the file.
  const Settings::Ticket ticket = batch.CloseInBackground();
  stats.credits[std::string(CreditKindName(CreditKind::Pick))] += value;
  ShowWhenSaved(ticket, [this, value] { ShowMoney(shownMoney + value); });
}

void SlotMachine::EndPick() {
  Settings& store = Settings::Store();
  std::vector<Json> games = StoredGames(store);
  const int i = FirstGame(games, gameID);
  if (i >= 0) {
    games.erase(games.begin() + i);
    StoreGames(store, games);
    ShowWhenSaved(store.SaveInBackground(), {});  // after the chests' saves, in order
  }
  // A game queued behind this one is offered next.
  treasureWaiting_ = FirstGame(games, gameID) >= 0 && TreasureChests() > 0;
}

void SlotMachine::CloseTreasure() {
  inTreasure = false;
  if (FairyController::Instance) FairyController::Instance->WirzadMoveOut(true);
  detail::Fire(treasurePanel, "Hide");
  detail::Fire(mainGame, "Show");
  AutoSpin();
}

bool SlotMachine::RiskOffered() const {
  const SpinEvaluation& e = outcome_.eval;
  return !riskUsed_ && !presenting_ && !inRisk && !inBonus && halted_.empty() && outcome_.stake > 0 && !e.freeSpin &&
         lastWin > 0 && !e.wheelOpens && series_.left <= 0 && totalFreeSpins <= 0 &&
         detail::FeaturePanel(payTable, TyleStyle::Wild);
}

void SlotMachine::UpdateRiskButton() {
  if (!butRisk) return;
  const bool offered = RiskOffered();
  if (butRisk->activeSelf() != offered) butRisk->SetActive(offered);
}

int64_t SlotMachine::CommitRisk(double change, double pending) {
  Settings& store = Settings::Store();
  Settings::Batch batch(store);
  money += change;
  store.SetString("mm", FormatShortest(money));
  if (pending > 0) {
    store.SetString(kRiskKey, Json{{"machine", gameID}, {"pending", pending}}.dump());
  } else {
    store.DeleteKey(kRiskKey);
  }
  // Off the main thread: the card game shows the deal (it asks RevealHeld) once it is written.
  const Settings::Ticket ticket = batch.CloseInBackground();
  ShowWhenSaved(ticket, {});
  if (change != 0) stats.credits[std::string(CreditKindName(CreditKind::Risk))] += change;
  return ticket;
}

void SlotMachine::StartRiskGame() {
  riskUsed_ = true;  // one gamble per spin's win
  if (butRisk) butRisk->SetActive(false);
  if (Ref<PokerController> poker = RiskGameOf(payTable)) poker->Open();
}

void SlotMachine::ResumeBonusGames() {
  Settings& store = Settings::Store();
  // A treasure pick not played to its end is offered again.
  treasureWaiting_ = StoredPick(store, gameID).is_object() && TreasureChests() > 0;
  if (!store.HasKey(kRiskKey)) return;
  const Json risk = Json::parse(store.GetString(kRiskKey, ""), nullptr, false);
  if (risk.is_discarded() || !risk.is_object()) {
    std::fprintf(stderr, "machine: the stored \"riskGame\" is not readable; it is ignored\n");
    return;
  }
  if (risk.value("machine", std::string()) != gameID) return;
  const Json pending = risk.contains("pending") ? risk["pending"] : Json();
  double amount = pending.is_number() ? pending.get<double>() : 0;
  if (!std::isfinite(amount) || amount < 0) amount = 0;
  // A game cut off with a pending amount is collected: the player had won it.
  const Settings::Ticket collected = CommitRisk(amount, 0);
  if (amount > 0) {
    ShowWhenSaved(collected, [this, amount] {
      ShowMoney(shownMoney + amount);
      ShowNotice("RISK GAME COLLECTED " + FormatNumber(amount));
    });
  }
}

}  // namespace slots
