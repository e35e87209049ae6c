// StartUpController: the daily panel shown when the app's first machine scene starts. It lists
// a run of daily rewards, one entry per day captioned "DAY 1", "DAY 2", ..., and marks the
// current day with a large day picture, a day-count picture and a switched-on toggle.
//
// The panel only shows: it credits nothing, stores nothing and always marks the third entry.
// The free top-up is the game's way to free coins.
//
// Scene set-up (scenes/bonus_panels.h builds one): each `daysRewards` entry carries a Toggle;
// its child 1 holds the reward's Text and its child 3 the caption's Text. Lists shorter than
// three, and entries without those children, leave the missing parts as they are.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "rules/wheel_rules.h"

namespace slots {

class StartUpController : public ComponentOf<StartUpController> {
 public:
  static constexpr size_t kMarkedDay = 2;  // the entry always marked as today (DAY 3)

  static Ref<StartUpController> Instance;  // set when the component is created

  std::vector<ObjectRef> daysRewards;  // one entry per day
  std::vector<Sprite> days;            // large day picture per day
  std::vector<Sprite> daysCount;       // day-count picture per day
  std::vector<WheelReward> reward;     // reward per day; only Name is shown
  Ref<Image> showDay;                  // shows today's picture; may be empty
  Ref<Image> showDayCount;             // shows today's count picture; may be empty

  void Awake() override;
  // The first time only: names and captions the entries (as many as both daysRewards and
  // reward have), then RewardByDay.
  void OnEnable() override;
  void RewardByDay();  // marks the third entry as today

  bool filled() const { return filled_; }

 private:
  bool filled_ = false;
};

}  // namespace slots
