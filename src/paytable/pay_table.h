// PayTable: the configuration holder of a machine scene: the symbol table (`settingPays`),
// the rule pages and the feature entries. The scene builder fills it; nothing changes it in
// play. Symbols are identified everywhere by their index in `settingPays`.
//
// It also builds the machine's information pages from that table. Each page has one row
// template (an object carrying its row view, pay_items.h) sitting in the page's container;
// every other child of that container is a built row:
//   itemPay    one row per symbol: picture, "3:" lines and the multiplier of each
//   itemRule   one row per rule page: picture and text
//   itemBonus  one row per feature: the picture of the feature's symbol and its text
//   itemLine   one 3 × 5 dot diagram per payline, payline order
// The rows are built once when the holder is created (Awake: features, lines, pays, rules);
// a Create… call removes its page's built rows and builds them afresh. A page whose template
// is empty is skipped, so a holder without pages (tests, the simulator's scenes) is only a
// configuration record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/resources.h"
#include "rules/pay_data.h"
#include "rules/tyle_style.h"

namespace slots {

// One symbol.
struct SettingPay {
  Sprite sprite;  // picture on a cell and in the paytable
  TyleStyle tyleStyle = TyleStyle::Normal;
  std::string gifPath;  // frame folder of the cell's choice marker
  ObjectRef fxSquare;   // effect template placed in the marker; may be empty
  AudioClip soundCash;  // winning-line clip; may be empty
  PayRow tylePay{};     // multiplier for 1..5 matching symbols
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

  ObjectRef itemPay;  // row template of the pays page (carries ItemPay); may be empty
  std::vector<SettingPay> settingPays;
  ObjectRef itemRule;  // row template of the rules page (ItemRule)
  std::vector<SettingRule> settingRules;
  ObjectRef itemBonus;  // row template of the features page (ItemBonus)
  std::vector<SettingBonus> settingBonus;
  ObjectRef itemLine;  // diagram template of the lines page (ItemLine)

  void Awake() override;  // registers, then builds every page

  void CreatePay();
  void CreateRule();
  void CreateBonus();
  void CreateLine();

  // Shows every built pay row's pays in credits at `lineBet` credits per line.
  void ShowCredits(double lineBet);
};

}  // namespace slots
