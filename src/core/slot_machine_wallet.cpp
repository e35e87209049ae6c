// SlotMachine: the wallet (balance, its display and store) and the bet and line controls.
#include <cmath>
#include <cstdio>

#include "base/format.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "session/store_keys.h"

namespace slots {

namespace {
constexpr double kSpecialOfferBalance = 50000;
constexpr float kCountUpDelay = 1.0f;
constexpr float kMoneyCountUpSeconds = 3.0f;
}  // namespace

bool SlotMachine::SetMoney(double val, CreditKind kind) {
  const CreditRecord record = session().SetBalance(val, kind);
  if (!record.committed) return false;
  Sync();
  // Off the main thread; the balance shows the change once it is in the file.
  ShowWhenSaved(record.ticket, [this, change = record.change] { ShowMoney(shownMoney + change); });
  return true;
}

void SlotMachine::ShowMoney(double val) {
  const double old = shownMoney;
  shownMoney = val;
  tweenMoney = old;
  if (val - old > 0) {
    TweenMoney(val - old);
  } else {
    // A count-up still running would later overwrite the lower balance with its old target.
    tween::KillTarget(tween::Owner(moneyLabel));
    detail::SetText(moneyLabel, FormatNumber(shownMoney));
  }
  if (shownMoney <= kSpecialOfferBalance && Settings::Store().GetInt(keys::kOfferSeen, 0) == 0) SpecialOffer();
}

void SlotMachine::PlusMoney(double val, CreditKind kind) { SetMoney(money + val, kind); }

void SlotMachine::TweenMoney(double val) {
  if (fxCoin) fxCoin->SendMessage("RunAnim", Arg(3.0f));
  // Owned by the label: it dies with the label, and a balance drop can stop it (SetMoney).
  tween::Double(tween::Owner(moneyLabel), tweenMoney, tweenMoney + val, kMoneyCountUpSeconds, [this](double v) {
    tweenMoney = v;
    detail::SetText(moneyLabel, FormatNumber(tweenMoney));
  }).SetDelay(kCountUpDelay);
}

void SlotMachine::SetBet() {
  assert(betIndex >= 0 && betIndex < kBetRungs && "SlotMachine: bet rung out of range");
  bet = static_cast<double>(PayData::betline[static_cast<size_t>(betIndex)]);
  totalBet = bet * lanes;
  detail::SetText(lineBetLabel, FormatNumber(bet));
  detail::SetText(betLabel, FormatNumber(totalBet));
}

void SlotMachine::SetLine() {
  detail::SetText(lineLabel, FormatInt(lanes));
  // totalBet depends on lanes, so the bet figures must be worked out again after each line change.
  SetBet();
}

void SlotMachine::PlusBet() {
  if (totalFreeSpins > 0) return;
  // Taken before the step: a balance below the present stake sends the choice to rung 0 instead of
  // one up.
  const double stakeBefore = totalBet;
  betIndex = (betIndex + 1) % kBetRungs;
  if (money < stakeBefore) betIndex = 0;
  SetBet();
}

void SlotMachine::MinusBet() {
  if (totalFreeSpins > 0) return;
  // Adding kBetRungs - 1 keeps the operand from going negative, so rung 0 wraps to the last rung.
  betIndex = (betIndex + kBetRungs - 1) % kBetRungs;
  SetBet();
}

void SlotMachine::AutoBet() {
  for (int32_t i = 0; i < kBetRungs - 1; ++i) {
    // Stops at the first rung whose successor costs more than the balance. Rung 0 can be chosen
    // without being affordable itself, since only rung i + 1 is tested.
    if (static_cast<double>(PayData::betline[static_cast<size_t>(i + 1)]) * lanes > money) {
      betIndex = i;
      SetBet();
      return;
    }
  }
}

void SlotMachine::PlusLine() {
  if (totalFreeSpins > 0) return;
  lanes = lanes < kPaylineCount ? lanes + 1 : 1;
  SetLine();
}

void SlotMachine::MinusLine() {
  if (totalFreeSpins > 0) return;
  lanes = lanes >= 3 ? lanes - 1 : kPaylineCount;
  SetLine();
}

void SlotMachine::AutoLine() {
  if (money >= totalBet) return;
  const double lineBet = static_cast<double>(PayData::betline[static_cast<size_t>(betIndex)]);
  const double fit = std::trunc(money / lineBet);
  // With 25 in the wallet and a line bet of 10, fit is 2. The cap is applied while the value is
  // still a double, so a huge quotient cannot overflow the cast.
  lanes = fit <= 0 ? 0 : static_cast<int32_t>(std::min(fit, static_cast<double>(kPaylineCount)));
  if (lanes >= 2 && lanes * lineBet > money) --lanes;  // guards floating-point error
  SetLine();
}

}  // namespace slots
