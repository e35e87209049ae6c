// Tweens: a value or a transform driven from where it is to a target over game time.
//
//   tween::MoveLocal(cell, slotPos, 0.1f).SetEase(Ease::Linear);
//   tween::Double(*this, shown, target, 3.0f, [this](double v) { shown = v; Refresh(); })
//       .SetDelay(1.0f);
//   tween::Sequence seq = tween::NewSequence();
//   seq.Append(tween::MoveLocal(cell, overshoot, 0.1f)).Append(tween::MoveLocal(cell, slot, 0.1f));
//
// Clock: tweens run in the engine's tween pass (step 5 of a frame, engine.h) on scaled game
// time. A tween made at game time T with delay s and duration d begins at T + s (its start
// value is read from the target then, in the first pass at or past T + s) and completes in
// the first pass at or past T + s + d, where it is set exactly to its target value and its
// OnComplete runs ("at or past" allows a microsecond for the float steps the clock is
// summed from). A tween made during a pass is first updated in the next pass.
// Tweens on one target are applied in the order they were made, so the newest one wins.
//
// Lifetime: every tween has a target (the object it moves) or an owner (for value tweens:
// a component or an object whose state its callbacks touch). A tween whose target or owner
// has been destroyed is killed, without its OnComplete, before it would next run, so its
// callbacks may safely use the owner. All tweens end when the scene is replaced or the
// engine ends. The first tween made on an engine hooks the tween pass into it.
//
// Handles (Tween, Sequence) are weak: they read as empty once the tween has completed or
// was killed, and calls on an empty handle do nothing. Setting options is meant for the
// moment a tween is made (before its first pass); a later SetDelay or SetEase still
// applies from the next pass on. A tween made with no current engine, or with an empty
// target, returns an empty handle.
//
// Cost: tweens live in a pooled table; a pass allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <type_traits>
#include <vector>

#include "platform/component.h"
#include "platform/ease.h"
#include "platform/object.h"

namespace slots::tween {

// How a rotation tween travels to its Euler target (degrees).
enum class RotateMode {
  Shortest,       // the shortest turn between the two orientations (at most 180 degrees)
  FastBeyond360,  // every Euler component travels its whole difference: 0 -> 1440 is four turns
};

enum class PathType {
  Linear,      // straight segments between the points
  CatmullRom,  // a smooth curve through every point
};

enum class LoopType {
  Restart,  // each loop plays from the start value again
  Yoyo,     // every other loop plays backwards
};

// Who a value tween belongs to. Empty: nobody; such a tween ends only by completing,
// Kill or the scene's end.
struct Owner {
  Owner() = default;
  Owner(ObjectRef o) : object(std::move(o)) {}
  template <class T>
  requires std::is_base_of_v<Component, T> Owner(const Ref<T>& c) : component(c) {}
  Owner(const Component& c);  // the component itself; it must be attached to an object
  ObjectRef object;
  Ref<Component> component;
};

class Sequence;

// Handle to one tween. Copies refer to the same tween.
class Tween {
 public:
  Tween() = default;
  bool IsActive() const;  // false once completed or killed
  explicit operator bool() const { return IsActive(); }

  Tween SetEase(Ease ease) const;                                      // default Ease::Default
  Tween SetDelay(float seconds) const;                                 // game time before the tween begins
  Tween SetLoops(int count, LoopType type = LoopType::Restart) const;  // -1: forever
  Tween OnUpdate(std::function<void()> callback) const;                // after each update of the value
  Tween OnComplete(std::function<void()> callback) const;              // once, when it completes
  // Ends the tween now. With complete = true its target is set to the end value first
  // and OnComplete runs (a tween looping forever ends on its end value too).
  void Kill(bool complete = false) const;

  // Total play time in seconds without the delay (duration × loops; loops forever: -1).
  float Duration() const;

 private:
  friend class Sequence;
  friend struct Access;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;  // 0: the empty handle
};

// Handle to a sequence: tweens played one after the other (Append) or side by side with
// the previous one (Join). A tween handed to a sequence is taken out of independent play:
// the sequence decides when it begins; its own delay counts from that moment. The
// sequence begins after its own delay; it completes (OnComplete) when its last step has.
// A member whose target is destroyed ends early; the sequence goes on with the rest.
class Sequence {
 public:
  Sequence() = default;
  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }

  Sequence Append(const Tween& t) const;  // begins when everything before it has ended
  Sequence Join(const Tween& t) const;    // begins with the previously appended tween
  Sequence AppendInterval(float seconds) const;
  Sequence SetDelay(float seconds) const;
  Sequence OnUpdate(std::function<void()> callback) const;  // each pass while it plays
  Sequence OnComplete(std::function<void()> callback) const;
  // Ends the sequence and its members. With complete = true the members that have not
  // completed are completed in order (end values, their OnComplete), then the sequence's.
  void Kill(bool complete = false) const;
  float Duration() const;  // seconds, without the delay

 private:
  friend struct Access;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

// --- transform tweens: the target object is the owner ----------------------------------
Tween Move(ObjectRef target, glm::vec3 worldPosition, float duration);
Tween MoveLocal(ObjectRef target, glm::vec3 localPosition, float duration);
Tween Rotate(ObjectRef target, glm::vec3 worldEulerDegrees, float duration, RotateMode mode = RotateMode::Shortest);
Tween RotateLocal(ObjectRef target, glm::vec3 localEulerDegrees, float duration,
                  RotateMode mode = RotateMode::Shortest);
Tween Scale(ObjectRef target, glm::vec3 localScale, float duration);
// Moves along the points, starting from where the target is when the tween begins, at an
// even speed along the path (the ease shapes progress along its length). `resolution` is
// the number of samples per segment used to measure the curve. The orientation is kept.
Tween Path(ObjectRef target, std::vector<glm::vec3> worldPoints, float duration, PathType type = PathType::CatmullRom,
           int resolution = 10);
Tween PathLocal(ObjectRef target, std::vector<glm::vec3> localPoints, float duration,
                PathType type = PathType::CatmullRom, int resolution = 10);

// --- value tweens: onValue receives every new value, the last one exactly `to` ----------
Tween Float(Owner owner, float from, float to, float duration, std::function<void(float)> onValue);
Tween Double(Owner owner, double from, double to, float duration, std::function<void(double)> onValue);

Sequence NewSequence(Owner owner = {});

// Kills every tween that moves this object or is owned by it or by one of its components
// (an Owner holding a component: only that component's tweens). Returns how many.
int KillTarget(const Owner& target, bool complete = false);
int KillAll(bool complete = false);
// Tweens and sequences that are still active (members of a sequence count too).
int ActiveCount();
bool IsTweening(const ObjectRef& target);

}  // namespace slots::tween
