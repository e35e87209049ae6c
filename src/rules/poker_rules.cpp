/*
 * Settles one bet of the risk game: DecideRiskDeal draws a card, has BetMultiplier judge it, and
 * returns the resulting state and balance change for the caller to apply.
 */
#include "rules/poker_rules.h"

namespace slots {

PokerType PokerTypeFromName(std::string_view name) {
  PokerType type = PokerType::Diamonds;
  // Separate tests, not an else chain, let a later word override an earlier one; matching is
  // case-sensitive.
  if (name.find("Diamonds") != std::string_view::npos) type = PokerType::Diamonds;
  if (name.find("Hearts") != std::string_view::npos) type = PokerType::Hearts;
  if (name.find("Spade") != std::string_view::npos) type = PokerType::Spade;
  if (name.find("Clubs") != std::string_view::npos) type = PokerType::Clubs;
  return type;
}

int32_t BetMultiplier(std::string_view typeBet, PokerType card) {
  const bool red = card == PokerType::Diamonds || card == PokerType::Hearts;
  if (typeBet == "red") return red ? 2 : 0;
  if (typeBet == "black") return red ? 0 : 2;
  if (typeBet == "diamonds") return card == PokerType::Diamonds ? 4 : 0;
  if (typeBet == "hearts") return card == PokerType::Hearts ? 4 : 0;
  if (typeBet == "spade") return card == PokerType::Spade ? 4 : 0;
  if (typeBet == "clubs") return card == PokerType::Clubs ? 4 : 0;
  return -1;
}

RiskDeal DecideRiskDeal(const RiskState& state, std::string_view typeBet, std::span<const PokerType> deck,
                        Random& random) {
  RiskDeal deal;
  deal.after = state;
  if (deck.empty()) return deal;
  deal.card = random.Range(0, static_cast<int>(deck.size()));
  deal.multiplier = BetMultiplier(typeBet, deck[static_cast<size_t>(deal.card)]);
  // A reference into the result, so the edits below leave the caller's state untouched.
  RiskState& s = deal.after;
  ++s.riskTimes;
  if (deal.multiplier == 0) {
    // A wrong guess takes the spin's win back; what was doubled before is not credited.
    deal.balanceChange = -state.stake;
    deal.closes = true;
    deal.shownWin = 0;
  } else if (deal.multiplier > 0) {
    // The count is already raised, so 1 marks the first bet: a stake of 100 becomes 400 on a right
    // suit, then 800 on a right colour.
    s.lastWin = (s.riskTimes == 1 ? state.stake : s.lastWin) * deal.multiplier;
    if (s.riskTimes >= kRiskAutoCollect) {
      deal.balanceChange = s.lastWin;
      deal.closes = true;
      deal.shownWin = s.lastWin;
    }
  }
  // Resetting comes last because the credit and shown win are read from s.lastWin; the stake is
  // kept.
  if (deal.closes) s = RiskState{state.stake, 0, 0};
  return deal;
}

}  // namespace slots
