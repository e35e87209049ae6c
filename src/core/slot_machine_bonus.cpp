// SlotMachine: the bonus games beside the reels, as the machine sees them: the risk card game
// (the risk button, its offer and its money), the treasure pick (opened when the fortune wheel
// has stopped, decided with the spin that opened the wheel, offered by its button) and what a start takes up of a game
// cut off.
//
// Their money is the session's (session/session.h: CommitRisk, OpenChest, EndPick, ResumeRisk);
// the machine presents it.
#include <vector>

#include "base/format.h"
#include "bonus/bonus_controller.h"
#include "bonus/poker_controller.h"
#include "bonus/wheel_controller.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "effects/fairy_controller.h"
#include "paytable/pay_table.h"
#include "platform/settings.h"
#include "rules/treasure_rules.h"

namespace slots {

void SlotMachine::ConnectBonusGames() {
  const Ref<SlotMachine> self = Instance;
  if (Ref<PokerController> poker = detail::RiskGameOf(payTable)) {
    poker->gambledWin = [self] { return self ? self->lastWin : 0.0; };
    poker->onCommit = [self](double change, double pending) {
      if (self) self->CommitRisk(change, pending);
    };
    poker->onShow = [self](double change, double win) {
      if (!self) return;
      self->ShowMoney(self->shownMoney + change);
      self->SetWin(win);
      // The game closes now: a word on how it ended, lost or collected.
      self->ShowNotice(win > 0 ? "RISK GAME: YOU TAKE " + FormatNumber(win)
                               : "RISK GAME LOST: THE CARD WAS AGAINST YOU");
    };
    poker->onClosed = [self] {
      if (self) self->CloseBonus(TyleStyle::Wild);
    };
    poker->revealHeld = [self] { return self && self->RevealHeld(); };
    // In server play each deal is the server's (ServerRisk answers it to TakeDeal).
    poker->remoteDeal = [self](const std::string& type) {
      if (!self || !self->serverPlay_) return false;
      ++self->riskAsked_;
      self->StartTask(self->ServerRisk(type));
      return true;
    };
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
  const bool offered = !inTreasure && !presenting_ && !inRisk && !inBonus && session_.state().treasureWaiting &&
                       halted_.empty() && !(WheelController::Instance && WheelController::Instance->spinning());
  if (butTreasure->activeSelf() != offered) butTreasure->SetActive(offered);
}

int32_t SlotMachine::TreasureChests() const {
  Ref<BonusController> pick = BonusController::Instance;
  if (!pick || !treasurePanel || !pick->itemBonus || !pick->itemBonus->parent()) return 0;
  return static_cast<int32_t>(pick->itemBonus->parent()->childCount());
}

void SlotMachine::OpenTreasure() {
  Ref<BonusController> pick = BonusController::Instance;
  if (!pick || !treasurePanel || inTreasure) return;
  // What is left of the game: a start after a cut-off pick deals the remaining chests.
  PickRecord stored = serverPlay_ ? serverPick_ : session().StoredPick();
  if (!stored.stored) return;
  if (stored.rest.empty()) {
    EndPick();  // played to its end before a cut-off: forgotten, the next one offered
    return;
  }
  StopTask(autoSpinCorotine);
  inTreasure = true;
  detail::Fire(mainGame, "Hide");
  treasurePanel->SetActive(true);
  detail::Fire(treasurePanel, "Show");
  pickLeft_ = static_cast<int32_t>(stored.rest.size());
  pick->decided = std::move(stored.rest);
  pick->paid = std::move(stored.paid);  // a game closed between chests shows those it opened
  pick->UpdateData();
}

void SlotMachine::CommitPick(int32_t value) {
  if (serverPlay_) {
    ++chestsAsked_;  // the chest shows once the server has opened it
    --pickLeft_;
    StartTask(ServerChest(NextPressId()));
    return;
  }
  const CreditRecord record = session().OpenChest(value);
  Sync();
  // Off the main thread: the chest shows its content (BonusController asks RevealHeld) and
  // the balance its credit once the save is in the file.
  ShowWhenSaved(record.ticket, [this, value] { ShowMoney(shownMoney + value); });
}

void SlotMachine::EndPick() {
  if (serverPlay_) {
    // The empty chest that ended it pays nothing, but the server opens it too: then it forgets
    // the pick, as it does after a last chest with credits.
    if (pickLeft_ > 0) {
      --pickLeft_;
      ++chestsAsked_;
      StartTask(ServerChest(NextPressId()));
    }
    return;
  }
  ShowWhenSaved(session().EndPick(), {});  // after the chests' saves, in order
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
         lastWin > 0 && !e.wheelOpens && series().left <= 0 && totalFreeSpins <= 0 &&
         detail::FeaturePanel(payTable, TyleStyle::Wild);
}

void SlotMachine::UpdateRiskButton() {
  if (!butRisk) return;
  const bool offered = RiskOffered();
  if (butRisk->activeSelf() != offered) butRisk->SetActive(offered);
}

int64_t SlotMachine::CommitRisk(double change, double pending) {
  if (serverPlay_) {
    // Only a collect comes here in server play (the deals are the server's): asked there.
    ++riskAsked_;
    StartTask(ServerRiskCollect(NextPressId()));
    return 0;
  }
  const CreditRecord record = session().CommitRisk(change, pending);
  Sync();
  // Off the main thread: the card game shows the deal (it asks RevealHeld) once it is written.
  ShowWhenSaved(record.ticket, {});
  return record.ticket;
}

void SlotMachine::StartRiskGame() {
  riskUsed_ = true;  // one gamble per spin's win
  if (butRisk) butRisk->SetActive(false);
  if (Ref<PokerController> poker = detail::RiskGameOf(payTable)) poker->Open();
}

void SlotMachine::ResumeBonusGames() {
  // A treasure pick not played to its end is offered again (Session::Resume found it); a risk
  // game cut off with a pending amount is collected: the player had won it.
  const RiskCollect collected = session().ResumeRisk();
  Sync();
  if (!collected.stored) return;
  ShowWhenSaved(collected.ticket, {});
  if (collected.amount > 0) {
    ShowWhenSaved(collected.ticket, [this, amount = collected.amount] {
      ShowMoney(shownMoney + amount);
      ShowNotice("RISK GAME COLLECTED " + FormatNumber(amount));
    });
  }
}

}  // namespace slots
