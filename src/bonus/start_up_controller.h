// StartUpController: the daily panel, shown when the app's first machine scene starts and a
// daily prize is due. It lists a run of daily rewards, one entry per day captioned "DAY 1",
// "DAY 2", ..., and marks the streak's day with a large day picture, a day-count picture and a
// switched-on toggle. Its COLLECT button asks `onCollect` (the machine's session pays the
// prize, committed before it shows) and hides the panel; the panel itself stores nothing.
//
// Scene set-up (scenes/bonus_panels.h builds one): each `daysRewards` entry carries a Toggle;
// its child 1 holds the reward's Text and its child 3 the caption's Text. Lists shorter than
// three, and entries without those children, leave the missing parts as they are.
#pragma once

#include <functional>
#include <vector>

#include "platform/component.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "rules/wheel_rules.h"

namespace slots {

class StartUpController : public ComponentOf<StartUpController> {
 public:
  static Ref<StartUpController> Instance;  // set when the component is created

  std::vector<ObjectRef> daysRewards;  // one entry per day
  std::vector<Sprite> days;            // large day picture per day
  std::vector<Sprite> daysCount;       // day-count picture per day
  std::vector<WheelReward> reward;     // reward per day; only Name is shown
  Ref<Image> showDay;                  // shows today's picture; may be empty
  Ref<Image> showDayCount;             // shows today's count picture; may be empty
  int32_t streakDay = 1;               // the streak's day to mark, 1 for DAY 1
  // Pays the marked day's prize; true when it was paid. May be empty (nothing to collect).
  std::function<bool()> onCollect;

  void Awake() override;
  // The first time only: names and captions the entries (as many as both daysRewards and
  // reward have), then RewardByDay.
  void OnEnable() override;
  void RewardByDay();  // marks the streak's day as today (and no other entry)
  // COLLECT: pays through onCollect, once; the panel's owner hides it.
  bool Collect();
  bool collected() const { return collected_; }

  bool filled() const { return filled_; }

 private:
  bool filled_ = false;
  bool collected_ = false;
};

}  // namespace slots
