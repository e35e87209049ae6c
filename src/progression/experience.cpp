#include "progression/experience.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/format.h"
#include "platform/settings.h"
#include "rules/level_rules.h"

namespace slots {

namespace {

constexpr std::string_view kLevelKey = "playerLevel";
constexpr std::string_view kTotalKey = "playerEXP";
constexpr std::string_view kCurrentKey = "playerCurEXP";

int32_t ReadStoredInt32(std::string_view key) {
  return ParseStoredInt32(Settings::Store().GetString(key, "0")).value_or(0);
}

}  // namespace

Ref<Experience> Experience::Instance;

std::optional<int32_t> ParseStoredInt32(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

void Experience::Awake() {
  BindInstance(Instance);
  Settings& store = Settings::Store();
  vLevel = store.GetInt(kLevelKey, 1);
  allEXP = ReadStoredInt32(kTotalKey);
  vCurrExp = ReadStoredInt32(kCurrentKey);
  vExpLeft = LevelRequirement(vLevel, vExpMod, vExpBase);
}

void Experience::GainExp(int32_t e) {
  Settings& store = Settings::Store();
  vCurrExp = SaturatingAdd(vCurrExp, e);
  allEXP = SaturatingAdd(allEXP, e);
  store.SetString(kTotalKey, FormatInt(allEXP));
  if (vCurrExp >= vExpLeft) {
    vLevel = SaturatingAdd(vLevel, 1);
    vCurrExp -= vExpLeft;
    store.SetInt(kLevelKey, vLevel);
    store.SaveInBackground();  // no money in it: it needs no waiting for
    vExpLeft = LevelRequirement(vLevel, vExpMod, vExpBase);
    if (fxLVUP) {
      ObjectRef shown = Instantiate(fxLVUP, fxLVUP->parent(), false);
      shown->SetActive(true);
      Destroy(shown, kLevelUpEffectSeconds);
    }
  }
  store.SetString(kCurrentKey, FormatInt(vCurrExp));
}

bool Experience::Call(std::string_view operation, const Arg& arg) {
  if (operation != "GainExp") return false;
  GainExp(arg.i);
  return true;
}

void LevelSystem::GetNextLevelExp() {
  _NextLevelExp = _CurrentLevelExp * static_cast<float>(_GeometricProgressionFactor);
}

void LevelSystem::IncreaseLevel() {
  if (_NextLevelExp <= _CurrentLevelExp) {
    _CurrentLevelExp = _NextLevelExp;
    _NextLevelExp = _NextLevelExp * static_cast<float>(_GeometricProgressionFactor);
  }
}

}  // namespace slots
