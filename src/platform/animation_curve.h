// AnimationCurve: a value over time given by keys with tangents, read between keys as a cubic
// Hermite curve. The coin wheel maps the fraction of its spin time to the fraction of its turn
// with one; other tuning curves can use it too.
//
// Outside the first and last key the curve holds the end values (clamped). A curve without
// keys reads 0 everywhere; one key reads its value everywhere.
#pragma once

#include <vector>

namespace slots {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at this key (value per unit of time)
  float outTangent = 0;  // slope leaving it
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in any order; they are sorted by time. Keys with equal times keep their given order
  // and the curve jumps between them.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // From (t0, v0) to (t1, v1), starting and ending at rest (flat tangents): slow, fast, slow.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  float Evaluate(float time) const;
  const std::vector<Keyframe>& keys() const { return keys_; }

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace slots
