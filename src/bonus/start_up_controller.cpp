#include "bonus/start_up_controller.h"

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
  if (filled_) return;
  filled_ = true;
  for (size_t i = 0; i < daysRewards.size() && i < reward.size(); ++i) {
    SetChildText(daysRewards[i], 1, reward[i].Name);
    SetChildText(daysRewards[i], 3, "DAY " + std::to_string(i + 1));
  }
  RewardByDay();
}

void StartUpController::RewardByDay() {
  if (showDay && kMarkedDay < days.size()) showDay->sprite = days[kMarkedDay];
  if (showDayCount && kMarkedDay < daysCount.size()) showDayCount->sprite = daysCount[kMarkedDay];
  if (kMarkedDay < daysRewards.size() && daysRewards[kMarkedDay]) {
    if (Ref<Toggle> toggle = daysRewards[kMarkedDay]->GetComponent<Toggle>()) toggle->SetIsOn(true);
  }
}

}  // namespace slots
