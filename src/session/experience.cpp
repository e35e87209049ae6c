/*
 * Reads the player's level and experience from the store and applies gains. GainExperience works
 * on the state passed in, as ReadExperience fills it, and writes the new figures back without
 * rereading the store.
 */
#include "session/experience.h"

#include <charconv>
#include <limits>
#include <string>

#include "base/format.h"
#include "session/store_keys.h"

namespace slots {

std::optional<int32_t> ParseStoredInt32(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // from_chars accepts a minus sign but not a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text: "12a" stops at the 'a' and is refused, as is
  // 2147483648, which does not fit.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

ExperienceState ReadExperience(const KeyValueStore& store) {
  ExperienceState state;
  state.level = store.GetInt(keys::kLevel, 1);
  state.total = ParseStoredInt32(store.GetString(keys::kTotalExp, "0")).value_or(0);
  state.current = ParseStoredInt32(store.GetString(keys::kCurrentExp, "0")).value_or(0);
  return state;
}

bool GainExperience(KeyValueStore& store, int32_t gain, int32_t required, ExperienceState& state) {
  state.current = SaturatingAdd(state.current, gain);
  state.total = SaturatingAdd(state.total, gain);
  store.SetString(keys::kTotalExp, FormatInt(state.total));
  bool rose = false;
  // Checked once, not in a loop: current 30, gain 220 and required 100 give one level and leave
  // 150, which counts toward the next gain.
  if (state.current >= required) {
    state.level = SaturatingAdd(state.level, 1);
    state.current -= required;
    store.SetInt(keys::kLevel, state.level);
    rose = true;
  }
  // Stored after the check, so the text holds what is left inside the new level.
  store.SetString(keys::kCurrentExp, FormatInt(state.current));
  return rose;
}

}  // namespace slots
