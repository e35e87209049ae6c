// Helpers shared by the SlotMachine implementation files (core/ and win/). Not for other code.
#pragma once

#include <string_view>

#include "bonus/poker_controller.h"
#include "core/slot_machine.h"
#include "paytable/pay_table.h"
#include "platform/animation.h"
#include "platform/widgets.h"

namespace slots::detail {

// Fires an animation trigger on the object's Animator; nothing when either is missing.
inline void Fire(const ObjectRef& object, std::string_view trigger) {
  if (!object) return;
  if (auto animator = object->GetComponent<Animator>()) animator->SetTrigger(trigger);
}

inline void SetInteractable(const ObjectRef& object, bool on) {
  if (!object) return;
  if (auto button = object->GetComponent<Button>()) button->interactable = on;
}

// Shows a picture on whichever of Image / SpriteRenderer the object carries.
inline void SetPicture(const ObjectRef& object, const Sprite& sprite) {
  if (!object) return;
  if (auto image = object->GetComponent<Image>()) image->sprite = sprite;
  if (auto renderer = object->GetComponent<SpriteRenderer>()) renderer->sprite = sprite;
}

inline void SetText(const Ref<Text>& label, std::string text) {
  if (label) label->text = std::move(text);
}

// The panel of the first feature entry of this role whose panel still exists.
inline ObjectRef FeaturePanel(const Ref<PayTable>& table, TyleStyle style) {
  if (!table) return {};
  for (const SettingBonus& entry : table->settingBonus) {
    if (entry.tyleStyle == style && entry.bonusObj) return entry.bonusObj;
  }
  return {};
}

// The risk card game of the machine's wild feature panel; empty without one.
inline Ref<PokerController> RiskGameOf(const Ref<PayTable>& table) {
  const ObjectRef panel = FeaturePanel(table, TyleStyle::Wild);
  return panel ? panel->GetComponent<PokerController>() : Ref<PokerController>();
}

}  // namespace slots::detail
