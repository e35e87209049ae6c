// Line: one reel column of seven cells. A roll step moves every cell one slot towards slot 0
// and recycles the cell leaving slot 0 to slot 6 with a newly drawn symbol; the landing step
// hands the three visible cells to the machine's result shaping before they move.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace slots {

class Random;
class Tile;

class Line : public ComponentOf<Line> {
 public:
  int32_t idx = 0;               // column index, 0 (first reel) to 4
  std::vector<Ref<Tile>> items;  // items[k]: the cell in slot k (replaced on every step)

  // One roll step: isLinear true for a running step (0.1 s), false for the landing (0.2 s).
  // The new symbol is drawn from Random::Game() in [0, n) with n the table size, [0, n - 1) on
  // the first and the last column.
  void RollCells(bool isLinear);
  // A running step while the landing waits (for the spin's save): its symbols come from a
  // generator of the reels' own, so how long a save takes never changes the game's draws.
  void HoldCells();

  // Answers the named calls "RollCells" with a Bool argument and "HoldCells".
  bool Call(std::string_view operation, const Arg& arg) override;

 private:
  void Roll(bool isLinear, Random& symbols);
};

}  // namespace slots
