// The treasure pick's rules: what a chest holds. Three chests in four hold credits, between
// one line bet and the whole bet (line bet × lines); the others are empty, and the first
// empty chest ends the game. Plain functions; the treasure screen shows their results.
#pragma once

#include <cstdint>
#include <vector>

#include "base/random.h"

namespace slots {

inline constexpr float kChestEmptyBelow = 0.25f;  // a chest's draw below this is empty
inline constexpr int32_t kTreasureChests = 5;     // chests on the treasure screen

// One chest: v = Value(); v >= 0.25 holds Range(lineBet, lineBet × lanes) (both bounds in
// single precision, the product taken in double first) truncated to an integer; otherwise 0
// (empty). Two draws for a chest with credits, one for an empty one.
int32_t DrawChest(uint64_t lineBet, int32_t lanes, Random& random);

// A whole game over `chests` chests, decided at once: the chests in the order they are
// opened, up to and including the first empty one (so every entry but the last is above 0).
// No chests: an empty game, nothing drawn.
std::vector<int32_t> DecideTreasurePick(int32_t chests, uint64_t lineBet, int32_t lanes, Random& random);

}  // namespace slots
