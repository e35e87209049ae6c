// Animator: the named-trigger state machine of a panel, a character or an effect.
//
// Headless, an Animator is its trigger bookkeeping and a current state name; the front end
// animates the transitions. The built-in rule makes panels readable without a drawn
// animation: the triggers "Show" and "Open" put the Animator in state "shown", "Hide" and
// "Close" in state "hidden"; other triggers leave the state as it is (they still count,
// and the front end may play something for them). Play(name) sets the state directly.
//
// Triggers take effect at once while the component is active and enabled: they are
// recorded in history() with the game time and the state rule applies. A trigger fired
// while the Animator is disabled (or its object inactive) is kept pending, once per name,
// and takes effect, in firing order, when the Animator becomes active and enabled again;
// ResetTrigger drops a pending trigger. Play works in either case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace slots {

class Animator : public ComponentOf<Animator> {
 public:
  static constexpr std::string_view kShown = "shown";
  static constexpr std::string_view kHidden = "hidden";

  // The state an Animator starts in (scene data); "" means the entry state.
  std::string initialState;

  struct Entry {
    std::string name;  // trigger or state name
    double time;       // game time it took effect
    bool play;         // true for Play(name), false for a trigger
  };

  Animator() = default;
  Animator(const Animator& other);  // copies initialState and state, not history or pending

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  void Play(std::string_view stateName);

  const std::string& state() const;
  bool isShown() const { return stateSet_ ? stateShown_ : initialState == kShown; }  // asked every frame
  double stateTime() const { return stateTime_; }                                    // game time the state last changed
  const std::string& lastTrigger() const { return lastTrigger_; }                    // last one that took effect
  bool IsPending(std::string_view trigger) const;
  const std::vector<std::string>& pendingTriggers() const { return pending_; }
  const std::vector<Entry>& history() const { return history_; }
  int TriggerCount(std::string_view trigger) const;  // times it took effect
  void ClearHistory() { history_.clear(); }

  void OnEnable() override;  // applies pending triggers

 private:
  void Apply(std::string_view trigger);
  void SetState(std::string_view name);
  bool stateSet_ = false;
  bool stateShown_ = false;  // state_ is kShown
  std::string state_;
  double stateTime_ = 0;
  std::string lastTrigger_;
  std::vector<std::string> pending_;
  std::vector<Entry> history_;
};

}  // namespace slots
