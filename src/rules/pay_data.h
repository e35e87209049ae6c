// The tables the rules read: `PayData`, shared by every machine and fixed at compile time,
// and `SymbolTable`, one machine's symbol list reduced to what the rules need (roles, pays,
// the role indices and the list of Normal symbols), in fixed arrays so that the shaping,
// scoring and simulator loops never allocate.
//
// Window addressing used by every rule: the visible window is 5 columns by 3 rows, stored
// column by column; cell (column c, row r) is entry WindowCell(c, r) = c * 3 + r. Row r of a
// column is slot r + 2 of that reel.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>

#include "rules/tyle_style.h"

namespace slots {

inline constexpr int32_t kReelCount = 5;  // columns of the window (`totalLine`)
inline constexpr int32_t kRowCount = 3;   // visible rows of a column
inline constexpr int32_t kWindowCells = kReelCount * kRowCount;
inline constexpr int32_t kPaylineCount = 9;
inline constexpr int32_t kBetRungs = 11;
inline constexpr int32_t kPayEntries = 5;   // pay for 1 to 5 matching symbols
inline constexpr int32_t kMaxSymbols = 32;  // largest symbol table the rules accept

using Window = std::array<int32_t, kWindowCells>;
using PayRow = std::array<int32_t, kPayEntries>;

constexpr int32_t WindowCell(int32_t column, int32_t row) { return column * kRowCount + row; }

struct PayData {
  static constexpr int32_t totalFreeSpins = 10;  // free spins added by one award
  static constexpr float timeShowChoise = 5.0f;  // seconds a winning cell's marker stays on
  // line[i][c]: the visible row (0..2) payline i crosses on column c.
  static constexpr int32_t line[kPaylineCount][kReelCount] = {
      {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {2, 2, 2, 2, 2}, {0, 1, 2, 1, 0}, {2, 1, 0, 1, 2},
      {0, 0, 1, 2, 2}, {2, 2, 1, 0, 0}, {1, 0, 0, 0, 1}, {1, 2, 2, 2, 1},
  };
  // Credits staked on each active payline, rung 0 to rung 10.
  static constexpr uint64_t betline[kBetRungs] = {
      50000, 100000, 200000, 500000, 1000000, 2000000, 5000000, 10000000, 20000000, 50000000, 100000000,
  };
};

struct SymbolTable {
  int32_t totalSymbols = 0;
  int32_t scatterIndex = -1;
  int32_t wildIndex = -1;
  int32_t bonusIndex = -1;
  int32_t otherIndex = -1;
  std::array<TyleStyle, kMaxSymbols> roles{};
  std::array<PayRow, kMaxSymbols> tylePay{};   // tylePay[s][k]: multiplier for k + 1 of symbol s
  std::array<int32_t, kMaxSymbols> normals{};  // indices of the Normal symbols, in table order
  int32_t normalCount = 0;
  uint32_t paysForTwo = 0;  // bit s: symbol s pays for two (tylePay[s][1] >= 1)
  // Counting aid for the rules' census loops: for the symbol at each role index, a 1 in the
  // byte lane of that role (lane = 8 * role value); 0 for every other symbol. Summing it over
  // cells counts all roles at once without a branch per cell.
  std::array<uint64_t, kMaxSymbols> roleLane{};
  // The role value (TyleStyle) of the symbol at each role index, 0 for every other symbol: what
  // the landing rework tells cells apart by.
  std::array<uint8_t, kMaxSymbols> kindOf{};

  // Sum of roleLane over `count` cells; read a role's count with RoleCount.
  uint64_t CountRoles(const int32_t* cells, int32_t count) const {
    uint64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
      const auto s = static_cast<uint32_t>(cells[i]);
      sum += s < static_cast<uint32_t>(kMaxSymbols) ? roleLane[s] : 0;
    }
    return sum;
  }
  static constexpr int32_t RoleCount(uint64_t sum, TyleStyle role) {
    return static_cast<int32_t>((sum >> (8 * static_cast<int32_t>(role))) & 0xff);
  }

  bool Contains(int32_t symbol) const { return symbol >= 0 && symbol < totalSymbols; }
  // Line-bet multiplier for `count` (1..5) of `symbol`; 0 for a symbol or count out of range.
  int32_t Pay(int32_t symbol, int32_t count) const {
    if (!Contains(symbol) || count < 1 || count > kPayEntries) return 0;
    return tylePay[static_cast<size_t>(symbol)][static_cast<size_t>(count - 1)];
  }
};

// Builds the table from parallel lists of roles and pays (same length, at most kMaxSymbols;
// both are programmer errors and assert). Role indices follow DeriveSymbolRoles.
SymbolTable MakeSymbolTable(std::span<const TyleStyle> roles, std::span<const PayRow> pays);

}  // namespace slots
