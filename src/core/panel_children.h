// The child layout of the panels a machine scene builds and the machine reads by index: the
// scene's builders place the children in this order, the machine finds them by these numbers.
// A panel missing a child reads it as an empty object and skips it.
#pragma once

#include <cstddef>

namespace slots {

// The booster panel (the bonusObj of the Other role's settingBonus entry).
namespace booster_child {
inline constexpr size_t kOpening = 0;    // the opening animation, with a GifImage
inline constexpr size_t kCountdown = 1;  // the countdown panel, which holds its text label
inline constexpr size_t kAnchors = 3;    // the 3 × 3 grid of anchor points
inline constexpr size_t kAnchorCount = 9;
inline constexpr size_t kMark = 7;  // the anchor (a child of kAnchors) the opening is moved to
}  // namespace booster_child

// The card draw of the free-spin series (SlotMachine::cardRandom).
namespace card_child {
inline constexpr size_t kAward = 0;   // the award card
inline constexpr size_t kSymbol = 1;  // the expanding-symbol card
inline constexpr size_t kRest = 2;    // where the expanding-symbol card rests during the series
}  // namespace card_child

}  // namespace slots
