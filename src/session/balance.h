// The stored balance ("mm"): its one reader, in the two forms play needs, and its writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/key_value_store.h"
#include "session/store_keys.h"

namespace slots {

// The figure as stored: a decimal text (session/balance.h: BalanceText writes it) or an integer
// of an older store. nullopt when absent or not a usable number.
inline std::optional<double> StoredBalance(const KeyValueStore& store) {
  switch (store.KindOf(keys::kBalance)) {
    case KeyValueStore::Kind::Absent: return std::nullopt;
    case KeyValueStore::Kind::Int: return store.GetInt(keys::kBalance, 0);
    case KeyValueStore::Kind::Text: break;
  }
  double value = 0;
  if (!ParseNumber(store.GetString(keys::kBalance, ""), value)) return std::nullopt;
  return value;
}

// The figure with its default: `absent` when nothing is stored, 0 when what is stored is not a
// number.
inline double StoredBalanceOr(const KeyValueStore& store, double absent) {
  if (!store.HasKey(keys::kBalance)) return absent;
  return StoredBalance(store).value_or(0);
}

// The text exactly as stored, `absent` when none is (the ranking record sends it as read).
inline std::string StoredBalanceText(const KeyValueStore& store, std::string_view absent) {
  return store.GetString(keys::kBalance, absent);
}

inline void StoreBalance(KeyValueStore& store, double balance) {
  store.SetString(keys::kBalance, FormatShortest(balance));
}

}  // namespace slots
