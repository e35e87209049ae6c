// SlotMachine: the bonus games beside the reels, as the machine sees them: the risk card game
// (the risk button, its offer and its money) and what a start takes up of a game cut off.
//
// Stored beside "mm", each in the same save as the balance change it goes with:
//   "riskGame"   a risk game in play with a pending amount: {"machine", "pending"}; absent
//                when none is open or nothing is pending. A start collects it.
#include <nlohmann/json.hpp>

#include "bonus/poker_controller.h"
#include "core/pay_table.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "platform/format.h"
#include "platform/settings.h"

namespace slots {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kRiskKey = "riskGame";

Ref<PokerController> RiskGameOf(const Ref<PayTable>& table) {
  const ObjectRef panel = detail::FeaturePanel(table, TyleStyle::Wild);
  return panel ? panel->GetComponent<PokerController>() : Ref<PokerController>();
}

}  // namespace

void SlotMachine::ForgetBonusGames(Settings& store) { store.DeleteKey(kRiskKey); }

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
  }
}

bool SlotMachine::RiskOffered() const {
  const SpinEvaluation& e = outcome_.eval;
  return !riskUsed_ && !presenting_ && !inRisk && !inBonus && outcome_.stake > 0 && !e.freeSpin && lastWin > 0 &&
         !e.wheelOpens && series_.left <= 0 && totalFreeSpins <= 0 && detail::FeaturePanel(payTable, TyleStyle::Wild);
}

void SlotMachine::UpdateRiskButton() {
  if (!butRisk) return;
  const bool offered = RiskOffered();
  if (butRisk->activeSelf() != offered) butRisk->SetActive(offered);
}

void SlotMachine::CommitRisk(double change, double pending) {
  Settings& store = Settings::Store();
  Settings::Batch batch(store);
  money += change;
  store.SetString("mm", FormatShortest(money));
  if (pending > 0) {
    store.SetString(kRiskKey, Json{{"machine", gameID}, {"pending", pending}}.dump());
  } else {
    store.DeleteKey(kRiskKey);
  }
  batch.Close();
  if (change != 0) stats.credits[std::string(CreditKindName(CreditKind::Risk))] += change;
}

void SlotMachine::StartRiskGame() {
  riskUsed_ = true;  // one gamble per spin's win
  if (butRisk) butRisk->SetActive(false);
  if (Ref<PokerController> poker = RiskGameOf(payTable)) poker->Open();
}

void SlotMachine::ResumeBonusGames() {
  Settings& store = Settings::Store();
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
  CommitRisk(amount, 0);
  if (amount > 0) {
    ShowMoney(shownMoney + amount);
    ShowNotice("RISK GAME COLLECTED " + FormatNumber(amount));
  }
}

}  // namespace slots
