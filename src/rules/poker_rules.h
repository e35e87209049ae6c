// The risk card game's rules: the suits, which bet wins on which card and by how much, how a
// card's suit is read from its picture's name, and how one deal changes the pending amount
// and the balance. Plain functions; the card game component animates and plays sounds with
// their results, and the simulator plays the gamble strategy with the same functions.
//
// Money flow, with W the spin's win, already credited when the spin paid: a right guess
// multiplies the pending amount (the first one multiplies W); collecting credits the pending
// amount on top of W; a wrong guess takes W back and ends the game. The sixth bet of a game
// that wins collects by itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/random.h"

namespace slots {

// Diamonds and Hearts are red; Spade and Clubs are black.
enum class PokerType : int32_t { Diamonds = 0, Hearts = 1, Spade = 2, Clubs = 3 };

inline constexpr int32_t kRiskAutoCollect = 6;  // the winning bet that collects by itself

// The suit a card picture's name gives: the words "Diamonds", "Hearts", "Spade", "Clubs" are
// tested in this order and the last one found wins; a name with none of them is Diamonds.
PokerType PokerTypeFromName(std::string_view name);

// The multiplier of bet `typeBet` on a card of `card`: 2 for a right colour ("red",
// "black"), 4 for a right suit ("diamonds", "hearts", "spade", "clubs"), 0 for a wrong one,
// and -1 for a name outside that table (the deal neither wins nor loses).
int32_t BetMultiplier(std::string_view typeBet, PokerType card);

// A risk game in play.
struct RiskState {
  double stake = 0;       // W: the spin's win being gambled (credited already)
  double lastWin = 0;     // pending amount, credited at a collect
  int32_t riskTimes = 0;  // bets placed in this game
};

// What one deal does.
struct RiskDeal {
  int32_t card = -1;         // index in the deck; -1: an empty deck, nothing was dealt
  int32_t multiplier = -1;   // BetMultiplier of the bet on that card
  double balanceChange = 0;  // credited now (an automatic collect) or taken back (a loss, -W)
  bool closes = false;       // the game ends with this deal (a loss or the automatic collect)
  double shownWin = 0;       // the win label when the game ends with this deal
  RiskState after;           // the game after the deal (reset when it closes)
};

// Deals one card for bet `typeBet` from `deck` (the suit of each card, in deck order; drawn
// with replacement: one Range(0, size) draw) and judges it. An empty deck draws nothing and
// changes nothing.
RiskDeal DecideRiskDeal(const RiskState& state, std::string_view typeBet, std::span<const PokerType> deck,
                        Random& random);

// The game's deck as its pictures are named and loaded (Cards/<Suit>_<rank>.png in name
// order): thirteen cards of each suit, Clubs, Diamonds, Hearts, Spade. The server deals from it.
inline std::vector<PokerType> StandardDeck() {
  std::vector<PokerType> deck;
  for (const PokerType suit : {PokerType::Clubs, PokerType::Diamonds, PokerType::Hearts, PokerType::Spade}) {
    deck.insert(deck.end(), 13, suit);
  }
  return deck;
}

// A collect: the pending amount credited; the game ends.
inline double RiskCollectCredit(const RiskState& state) { return state.lastWin; }

}  // namespace slots
