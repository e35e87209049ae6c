// Experience: the player's experience points and level, kept in the settings store so all
// machine scenes share them (session/experience.h reads and writes them: "playerLevel"
// integer, "playerEXP" and "playerCurEXP" decimal texts). Each gain may raise the level by
// one; the requirement of level L is LevelRequirement(L) (rules/level_rules.h: 11, 13, 15, ...
// growing by vExpMod). A spin's experience is stored with the spin by the session and shown here.
//
// Totals saturate: allEXP and vCurrExp never pass 2,147,483,647 (nor go below
// -2,147,483,648), so the stored texts always read back as valid 32-bit decimal integers.
//
// LevelSystem is a separate geometric level curve that nothing else in the game calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/component.h"
#include "session/experience.h"

namespace slots {

class Experience : public ComponentOf<Experience> {
 public:
  static constexpr float kLevelUpEffectSeconds = 3.0f;  // lifetime of a level-up effect copy

  int32_t vLevel = 1;               // current level
  int32_t vCurrExp = 0;             // experience inside the current level
  int32_t vExpBase = 10;            // requirement scale
  int32_t vExpLeft = 10;            // requirement of the current level (recomputed at creation)
  float vExpMod = 1.15f;            // growth factor per level
  ObjectRef fxLVUP;                 // level-up effect template (may be empty)
  static Ref<Experience> Instance;  // the scene's keeper, set when it is created
  int32_t allEXP = 0;               // experience ever gained

  // Creation: registers Instance, reads the three stored keys (a text that is not a decimal
  // 32-bit integer reads 0) and computes vExpLeft for vLevel.
  void Awake() override;

  // Adds e to vCurrExp and allEXP (saturating), stores "playerEXP"; when vCurrExp reaches
  // vExpLeft raises the level by one, keeps the remainder, stores "playerLevel" and saves
  // the store, recomputes vExpLeft and shows a copy of fxLVUP for 3 s; stores
  // "playerCurEXP". At most one level per call.
  void GainExp(int32_t e);

  // Shows experience the session stored (a spin's): the figures, and the level-up effect
  // when the level rose. Stores nothing.
  void Show(const ExperienceState& state, bool levelRose);

  bool Call(std::string_view operation, const Arg& arg) override;  // "GainExp" (int)
};

class LevelSystem : public ComponentOf<LevelSystem> {
 public:
  float _CurrentLevelExp = 10;
  int32_t _GeometricProgressionFactor = 3;
  float _NextLevelExp = 0;

  // _NextLevelExp = _CurrentLevelExp * _GeometricProgressionFactor.
  void GetNextLevelExp();
  // When _NextLevelExp <= _CurrentLevelExp: _CurrentLevelExp = _NextLevelExp and
  // _NextLevelExp *= _GeometricProgressionFactor; otherwise nothing.
  void IncreaseLevel();
};

}  // namespace slots
