// PayTable: the configuration holder of a machine scene: the symbol table (`settingPays`),
// the rule pages and the feature entries. The scene builder fills it; nothing changes it in
// play. Symbols are identified everywhere by their index in `settingPays`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/pay_data.h"
#include "rules/tyle_style.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/resources.h"

namespace slots {

// One symbol.
struct SettingPay {
  Sprite sprite;                          // picture on a cell and in the paytable
  TyleStyle tyleStyle = TyleStyle::Normal;
  std::string gifPath;                    // frame folder of the cell's choice marker
  ObjectRef fxSquare;                     // effect template placed in the marker; may be empty
  AudioClip soundCash;                    // winning-line clip; may be empty
  PayRow tylePay{};                       // multiplier for 1..5 matching symbols
};

// One rule page.
struct SettingRule {
  Sprite sprite;
  std::string description;
};

// One feature entry: Wild = risk card game, Bonus = wheel, Other = booster.
struct SettingBonus {
  TyleStyle tyleStyle = TyleStyle::Normal;
  std::string description;
  ObjectRef bonusObj;  // the feature's panel; may be empty
};

class PayTable : public ComponentOf<PayTable> {
 public:
  // The configuration holder of the running scene (set when created).
  static Ref<PayTable> Instance;

  std::vector<SettingPay> settingPays;
  std::vector<SettingRule> settingRules;
  std::vector<SettingBonus> settingBonus;

  void Awake() override;
};

}  // namespace slots
