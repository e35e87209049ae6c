/*
 * Converts symbol roles to and from their names through one shared table, and scans a machine's
 * role list for the indices of its special roles.
 */
#include "rules/tyle_style.h"

#include <array>

namespace slots {

namespace {
// Ordered by enum value: both name functions use the position here as the TyleStyle number, so the
// two orders must change together.
constexpr std::array<std::string_view, 5> kNames = {"Normal", "Scatter", "Wild", "Bonus", "Other"};
}

std::string_view TyleStyleName(TyleStyle style) {
  const auto i = static_cast<int32_t>(style);
  if (i < 0 || i >= static_cast<int32_t>(kNames.size())) return "?";
  return kNames[static_cast<size_t>(i)];
}

std::optional<TyleStyle> TyleStyleFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<TyleStyle>(i);
  }
  return std::nullopt;
}

SymbolRoles DeriveSymbolRoles(std::span<const TyleStyle> roles) {
  SymbolRoles out;
  out.totalSymbols = static_cast<int32_t>(roles.size());
  // The scan runs to the end: {Wild, Normal, Wild} leaves wildIndex at 2, while FirstSymbolOfRole
  // returns 0 for Wild.
  for (int32_t i = 0; i < out.totalSymbols; ++i) {
    switch (roles[static_cast<size_t>(i)]) {
      case TyleStyle::Scatter: out.scatterIndex = i; break;
      case TyleStyle::Wild: out.wildIndex = i; break;
      case TyleStyle::Bonus: out.bonusIndex = i; break;
      case TyleStyle::Other: out.otherIndex = i; break;
      case TyleStyle::Normal: break;
    }
  }
  return out;
}

int32_t FirstSymbolOfRole(std::span<const TyleStyle> roles, TyleStyle style) {
  for (size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] == style) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace slots
