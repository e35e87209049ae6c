// Symbol roles and the role indices a machine derives from its symbol table.
//
// A symbol is an index into the machine's symbol list; its role (`TyleStyle`) decides which
// rules act on it. The machine keeps one symbol index per special role, found by scanning the
// list once at start: the last entry of a role wins, and a role nobody has stays -1, which no
// cell ever holds, so that role's rules never fire.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace slots {

enum class TyleStyle : int32_t {
  Normal = 0,   // ordinary paying symbol; the only role drawn as a replacement
  Scatter = 1,  // counted anywhere; two pay, three or more start free spins
  Wild = 2,     // stands in for others on a payline; keys the risk card game
  Bonus = 3,    // three or more anywhere open the fortune wheel
  Other = 4,    // starts the timed booster
};

// "Normal", "Scatter", "Wild", "Bonus", "Other"; "?" for a value outside the enumeration.
std::string_view TyleStyleName(TyleStyle style);
// The role spelled exactly as TyleStyleName spells it; nullopt for anything else.
std::optional<TyleStyle> TyleStyleFromName(std::string_view name);

struct SymbolRoles {
  int32_t scatterIndex = -1;
  int32_t wildIndex = -1;
  int32_t bonusIndex = -1;
  int32_t otherIndex = -1;
  int32_t totalSymbols = 0;
};

// Scans the roles in table order; a later entry of a role overwrites an earlier one.
SymbolRoles DeriveSymbolRoles(std::span<const TyleStyle> roles);

// Index of the first symbol with this role, -1 when none has it. The first entry of a role is
// the one whose sound announces that role's feature.
int32_t FirstSymbolOfRole(std::span<const TyleStyle> roles, TyleStyle style);

}  // namespace slots
