// The coin wheel's coins, a balance of their own (not credits): "COINS_COUNT" (the start
// amount at first) and "COINS_SPIN", the prize due of a spin in play. The press stores the
// debit with the prize due in one save; the stop stores the coins with the prize and clears
// it; a start that finds a prize due pays it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/key_value_store.h"
#include "session/store_keys.h"

namespace slots {

struct CoinRecord {
  int32_t coins = 0;
  int64_t ticket = 0;  // the save, 0 when none was made
};

// The coins as stored, whether or not a spin is in play.
inline int32_t StoredCoins(const KeyValueStore& store, int32_t start) { return store.GetInt(keys::kCoins, start); }

// Stores the coins and the prize due of a spin in play (nullopt: none), in one save.
inline int64_t CommitCoins(KeyValueStore& store, int32_t coins, std::optional<int32_t> prizeDue) {
  store.Begin();
  store.SetInt(keys::kCoins, coins);
  if (prizeDue) {
    store.SetInt(keys::kCoinSpin, *prizeDue);
  } else {
    store.DeleteKey(keys::kCoinSpin);
  }
  return store.Commit();
}

// Start-up: a spin cut off before its stop (a quit or a kill) is paid now, since its prize was
// due at the press.
inline CoinRecord ResumeCoins(KeyValueStore& store, int32_t start) {
  CoinRecord record{StoredCoins(store, start), 0};
  if (!store.HasKey(keys::kCoinSpin)) return record;
  const int64_t paid = static_cast<int64_t>(record.coins) + std::max(0, store.GetInt(keys::kCoinSpin, 0));
  record.coins = static_cast<int32_t>(std::min<int64_t>(paid, INT32_MAX));
  record.ticket = CommitCoins(store, record.coins, std::nullopt);
  return record;
}

// A spin pressed: `cost` paid and `prizeDue` kept, in one save. nullopt when the coins do not
// cover the cost (nothing changes).
inline std::optional<CoinRecord> PressCoinSpin(KeyValueStore& store, int32_t coins, int32_t cost, int32_t prizeDue) {
  if (coins - cost < 0) return std::nullopt;
  return CoinRecord{coins - cost, CommitCoins(store, coins - cost, prizeDue)};
}

// The coins alone, in one save (the prize due of a spin in play stays as stored).
inline int64_t SaveCoins(KeyValueStore& store, int32_t coins) {
  store.Begin();
  store.SetInt(keys::kCoins, coins);
  return store.Commit();
}

// The stop: `prize` added (clamped to the int32 range) and the spin's prize due cleared.
inline CoinRecord StopCoinSpin(KeyValueStore& store, int32_t coins, int32_t prize) {
  const int64_t after = std::clamp<int64_t>(static_cast<int64_t>(coins) + prize, INT32_MIN, INT32_MAX);
  return {static_cast<int32_t>(after), CommitCoins(store, static_cast<int32_t>(after), std::nullopt)};
}

}  // namespace slots
