/*
 * Builds the rules' SymbolTable from two parallel spans, one role and one pay row per symbol,
 * copying the entries so that the table doesn't depend on the caller's arrays.
 */
#include "core/pay_data.h"

#include <algorithm>

namespace slots {

SymbolTable MakeSymbolTable(std::span<const TyleStyle> roles, std::span<const PayRow> pays) {
  assert(roles.size() == pays.size() && "MakeSymbolTable: roles and pays differ in length");
  assert(roles.size() <= static_cast<size_t>(kMaxSymbols) && "MakeSymbolTable: too many symbols");
  // Where asserts are compiled out, the shortest length still bounds the loop below.
  const size_t n = std::min({roles.size(), pays.size(), static_cast<size_t>(kMaxSymbols)});
  roles = roles.first(n);

  SymbolTable table;
  const SymbolRoles derived = DeriveSymbolRoles(roles);
  table.totalSymbols = derived.totalSymbols;
  table.scatterIndex = derived.scatterIndex;
  table.wildIndex = derived.wildIndex;
  table.bonusIndex = derived.bonusIndex;
  table.otherIndex = derived.otherIndex;
  for (size_t i = 0; i < n; ++i) {
    table.roles[i] = roles[i];
    table.tylePay[i] = pays[i];
    // Roles Normal, Wild, Normal give normals 0 and 2.
    if (roles[i] == TyleStyle::Normal) table.normals[static_cast<size_t>(table.normalCount++)] = static_cast<int32_t>(i);
  }
  return table;
}

}  // namespace slots
