#include "core/line.h"

#include <algorithm>

#include "base/random.h"
#include "core/slot_machine.h"
#include "core/tile.h"
#include "paytable/pay_table.h"

namespace slots {

namespace {

// Symbols shown while a landing waits; never the game's own generator.
Random& HoldSymbols() {
  static Random symbols(0x401d);
  return symbols;
}

}  // namespace

void Line::RollCells(bool isLinear) { Roll(isLinear, Random::Game()); }

void Line::HoldCells() { Roll(true, HoldSymbols()); }

void Line::Roll(bool isLinear, Random& symbols) {
  if (items.empty() || !PayTable::Instance) return;
  const int32_t n = static_cast<int32_t>(PayTable::Instance->settingPays.size());

  // Every cell moves one slot down and the first goes last, in place (no handle is copied).
  std::rotate(items.begin(), items.begin() + 1, items.end());
  const Ref<Tile>& recycled = items.back();

  // The recycled cell slides into the last slot from one pitch beyond the cell ahead of it:
  // from rest that is one pitch beyond the last slot; while rolling the strip lags behind its
  // slots, and a fixed start would lay the cell over its neighbour. The last symbol of the
  // table never rolls into the first or the last reel.
  if (items.size() >= 2 && items[items.size() - 2]) {
    recycled->MoveBehind(*items[items.size() - 2]);
  } else {
    recycled->MoveTo(static_cast<int32_t>(items.size()));
  }
  const int32_t m = (idx == 0 || idx == 4) ? n - 1 : n;
  recycled->SetTileType(symbols.Range(0, m));

  if (!isLinear && SlotMachine::Instance && items.size() >= 5) {
    SlotMachine::Instance->ChangeResult(idx, {items[2], items[3], items[4]});
  }
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k]) items[k]->TweenMoveTo(static_cast<int32_t>(k), isLinear);
  }
}

bool Line::Call(std::string_view operation, const Arg& arg) {
  if (operation == "HoldCells") {
    HoldCells();
    return true;
  }
  if (operation != "RollCells") return false;
  RollCells(arg.kind == Arg::Kind::Bool ? arg.b : true);
  return true;
}

}  // namespace slots
