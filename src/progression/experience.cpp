/*
 * Keeps the scene's experience figures in step with the settings store: stored values are loaded
 * at creation, gains are computed on a copy of the fields, and Show puts the result back.
 */
#include "progression/experience.h"

#include "platform/settings.h"
#include "rules/level_rules.h"

namespace slots {

Ref<Experience> Experience::Instance;

void Experience::Awake() {
  BindInstance(Instance);
  const ExperienceState stored = ReadExperience(SettingsKeys(Settings::Store()));
  vLevel = stored.level;
  allEXP = stored.total;
  vCurrExp = stored.current;
  vExpLeft = LevelRequirement(vLevel, vExpMod, vExpBase);
}

void Experience::GainExp(int32_t e) {
  SettingsKeys store(Settings::Store());
  ExperienceState state{vLevel, vCurrExp, allEXP};
  // vExpLeft must still be the requirement of the level held before the gain.
  const bool rose = GainExperience(store, e, vExpLeft, state);
  if (rose) store.settings().SaveInBackground();  // no money in it: it needs no waiting for
  Show(state, rose);
}

void Experience::Show(const ExperienceState& state, bool levelRose) {
  vLevel = state.level;
  vCurrExp = state.current;
  allEXP = state.total;
  // The next GainExp tests against this, so it must follow vLevel: rising from 1 to 2 moves it
  // from 11 to 13.
  vExpLeft = LevelRequirement(vLevel, vExpMod, vExpBase);
  if (levelRose && fxLVUP) {
    ObjectRef shown = Instantiate(fxLVUP, fxLVUP->parent(), false);
    shown->SetActive(true);
    Destroy(shown, kLevelUpEffectSeconds);
  }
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
  // With 35 against 30, the current figure becomes 30 and the next 90.
  if (_NextLevelExp <= _CurrentLevelExp) {
    _CurrentLevelExp = _NextLevelExp;
    _NextLevelExp = _NextLevelExp * static_cast<float>(_GeometricProgressionFactor);
  }
}

}  // namespace slots
