// The player's experience as stored: the level ("playerLevel", an integer) and the experience
// ever gained and inside the level ("playerEXP", "playerCurEXP", decimal texts). A gain raises
// the level by at most one; the requirement of level L is LevelRequirement(L).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/key_value_store.h"
#include "rules/level_rules.h"

namespace slots {

struct ExperienceState {
  int32_t level = 1;
  int32_t current = 0;  // inside the level
  int32_t total = 0;    // ever gained
};

struct LevelCurve {
  float mod = kDefaultExpMod;
  int32_t base = kDefaultExpBase;
};

// The stored decimal text as an int32: optional surrounding spaces, an optional sign, digits
// that fit. Anything else is nullopt.
std::optional<int32_t> ParseStoredInt32(std::string_view text);

// a + b clamped to the int32 range.
int32_t SaturatingAdd(int32_t a, int32_t b);

// The stored experience (a text that is not a decimal 32-bit integer reads 0).
ExperienceState ReadExperience(const KeyValueStore& store);

// Adds `gain` (saturating) and stores it, without saving; `required` is what the current
// level needs. True when the level rose.
bool GainExperience(KeyValueStore& store, int32_t gain, int32_t required, ExperienceState& state);

}  // namespace slots
