// HighlightLine: draws one payline across the reel window as a chain of two-point line
// segments, one segment between each pair of neighbouring path points (five points, one per
// reel, need four segments).
//
// The segments are LineRenderer components on the object and its children. They are
// collected, in hierarchy order, when the component starts; a copy made from another
// drawing (the all-lines show clones the main one) collects its own segments on first use,
// so DrawLines works on a fresh copy in the same frame it was made.
#pragma once

#include <glm/vec3.hpp>
#include <vector>

#include "platform/component.h"
#include "platform/widgets.h"

namespace slots {

class HighlightLine : public ComponentOf<HighlightLine> {
 public:
  static constexpr float kSegmentWidth = 0.05f;  // world units, at both ends of a segment

  std::vector<glm::vec3> path;                   // world points to join, in order
  std::vector<Ref<LineRenderer>> lineRenderers;  // this drawing's own segments

  HighlightLine() = default;
  // A copy keeps the path but not the segments: those of the original belong to it.
  HighlightLine(const HighlightLine& other);

  // Collects every LineRenderer of the object and its children (inactive ones too), in
  // hierarchy order, and gives each a start and end width of kSegmentWidth and two points.
  void Start() override;

  // Segment i is enabled and joins path[i] to path[i + 1], for every segment; a segment
  // without two path points for it is left as it is.
  void DrawLines();
  // Enables or disables every segment.
  void SetVisible(bool on);

 private:
  void Collect();
  bool collected_ = false;
};

}  // namespace slots
