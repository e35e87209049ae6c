// Helpers shared by the SlotMachine implementation files (core/ and win/). Not for other code.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>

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

// A stored number as the platform's number parsing reads it: optional surrounding white
// space, then a decimal floating-point number and nothing else. Non-finite values are
// refused, since a balance must stay a usable amount.
inline bool ParseNumber(std::string_view text, double& out) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace slots::detail
