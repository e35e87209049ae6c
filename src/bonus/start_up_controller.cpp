/*
 * Captions the daily entries on the first enable, marks the streak's day on them, and leaves the
 * payment to a callback that is not asked again once it has succeeded.
 */
#include "bonus/start_up_controller.h"

#include <algorithm>
#include <string>

namespace slots {

Ref<StartUpController> StartUpController::Instance;

namespace {
void SetChildText(const ObjectRef& entry, size_t child, std::string text) {
  if (!entry) return;
  const ObjectRef o = entry->GetChild(child);
  if (!o) return;
  if (Ref<Text> label = o->GetComponent<Text>()) label->text = std::move(text);
}
}  // namespace

void StartUpController::Awake() { BindInstance(Instance); }

void StartUpController::OnEnable() {
  // A later enable skips RewardByDay too, so a streakDay changed after the first one shows only
  // when RewardByDay is called directly.
  if (filled_) return;
  filled_ = true;
  for (size_t i = 0; i < daysRewards.size() && i < reward.size(); ++i) {
    SetChildText(daysRewards[i], 1, reward[i].Name);
    SetChildText(daysRewards[i], 3, "DAY " + std::to_string(i + 1));
  }
  RewardByDay();
}

void StartUpController::RewardByDay() {
  // Days below 1 count as 1 before the unsigned cast: 3 marks index 2, 0 marks index 0.
  const size_t marked = static_cast<size_t>(std::max(streakDay, 1) - 1);
  if (showDay && marked < days.size()) showDay->sprite = days[marked];
  if (showDayCount && marked < daysCount.size()) showDayCount->sprite = daysCount[marked];
  for (size_t i = 0; i < daysRewards.size(); ++i) {
    if (!daysRewards[i]) continue;
    if (Ref<Toggle> toggle = daysRewards[i]->GetComponent<Toggle>()) toggle->SetIsOn(i == marked);
  }
}

bool StartUpController::Collect() {
  if (collected_ || !onCollect) return false;
  // A false answer leaves the flag clear, so the next press asks again.
  collected_ = onCollect();
  return collected_;
}

}  // namespace slots
