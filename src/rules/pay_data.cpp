/*
 * Reduces parallel role and pay lists to fixed arrays, with the role indices taken from
 * DeriveSymbolRoles.
 */
#include "rules/pay_data.h"

#include <algorithm>
#include <utility>

namespace slots {

SymbolTable MakeSymbolTable(std::span<const TyleStyle> roles, std::span<const PayRow> pays) {
  assert(roles.size() == pays.size() && "MakeSymbolTable: roles and pays differ in length");
  assert(roles.size() <= static_cast<size_t>(kMaxSymbols) && "MakeSymbolTable: too many symbols");
  // With asserts compiled out the shortest length wins: 40 roles and 35 pays give 32 entries.
  const size_t n = std::min({roles.size(), pays.size(), static_cast<size_t>(kMaxSymbols)});
  roles = roles.first(n);

  SymbolTable table;
  const SymbolRoles derived = DeriveSymbolRoles(roles);
  table.totalSymbols = derived.totalSymbols;
  table.scatterIndex = derived.scatterIndex;
  table.wildIndex = derived.wildIndex;
  table.bonusIndex = derived.bonusIndex;
  table.otherIndex = derived.otherIndex;
  const std::pair<int32_t, TyleStyle> special[] = {{table.scatterIndex, TyleStyle::Scatter},
                                                   {table.wildIndex, TyleStyle::Wild},
                                                   {table.bonusIndex, TyleStyle::Bonus},
                                                   {table.otherIndex, TyleStyle::Other}};
  for (const auto& [index, role] : special) {
    // A negative index means the role has no symbol; cast to size_t it would land far outside the
    // arrays.
    if (index < 0) continue;
    // A role value of 2 would give 1 << 16. Each lane is 8 bits wide, so up to 255 cells add up
    // without spilling over.
    table.roleLane[static_cast<size_t>(index)] = uint64_t{1} << (8 * static_cast<int32_t>(role));
    table.kindOf[static_cast<size_t>(index)] = static_cast<uint8_t>(role);
  }
  for (size_t i = 0; i < n; ++i) {
    table.roles[i] = roles[i];
    table.tylePay[i] = pays[i];
    // Index 1 is the pay for two; symbol 3 sets bit 3, value 8.
    if (pays[i][1] >= 1) table.paysForTwo |= 1u << i;
    if (roles[i] == TyleStyle::Normal)
      table.normals[static_cast<size_t>(table.normalCount++)] = static_cast<int32_t>(i);
  }
  return table;
}

}  // namespace slots
