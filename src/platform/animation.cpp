/*
 * Turns named triggers into a shown or hidden state plus a history. SetTrigger applies at once on
 * an active component and otherwise queues the name; OnEnable drains that queue through the same
 * Apply, so both routes leave identical records.
 */
#include "platform/animation.h"

#include <algorithm>

#include "platform/engine.h"

namespace slots {

namespace {
double Now() { return Engine::HasCurrent() ? Time::timeAsDouble() : 0.0; }
}  // namespace

Animator::Animator(const Animator& other)
    : ComponentOf<Animator>(other),
      initialState(other.initialState),
      stateSet_(other.stateSet_),
      stateShown_(other.stateShown_),
      state_(other.state_) {}

// Until a state is set, initialState is read live, so scene data may still change it.
const std::string& Animator::state() const { return stateSet_ ? state_ : initialState; }

void Animator::SetTrigger(std::string_view name) {
  if (isActiveAndEnabled()) {
    Apply(name);
    return;
  }
  if (!IsPending(name)) pending_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) {
  std::erase_if(pending_, [name](const std::string& p) { return p == name; });
}

void Animator::Play(std::string_view stateName) {
  SetState(stateName);
  history_.push_back({std::string(stateName), Now(), true});
}

bool Animator::IsPending(std::string_view trigger) const {
  return std::find(pending_.begin(), pending_.end(), trigger) != pending_.end();
}

int Animator::TriggerCount(std::string_view trigger) const {
  return static_cast<int>(std::count_if(history_.begin(), history_.end(),
                                        [trigger](const Entry& e) { return !e.play && e.name == trigger; }));
}

void Animator::OnEnable() {
  std::vector<std::string> due;
  // Apply erases from pending_, so the names are moved to a local list before walking it.
  due.swap(pending_);
  for (const std::string& t : due) Apply(t);
}

void Animator::Apply(std::string_view trigger) {
  ResetTrigger(trigger);
  history_.push_back({std::string(trigger), Now(), false});
  lastTrigger_ = std::string(trigger);
  if (trigger == "Show" || trigger == "Open")
    SetState(kShown);
  else if (trigger == "Hide" || trigger == "Close")
    SetState(kHidden);
}

void Animator::SetState(std::string_view name) {
  // Setting the same state again keeps its original time; this must compare before state_ is
  // overwritten.
  if (!stateSet_ || state_ != name) stateTime_ = Now();
  state_ = std::string(name);
  stateShown_ = name == kShown;
  stateSet_ = true;
}

}  // namespace slots
