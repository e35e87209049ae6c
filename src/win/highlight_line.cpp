/*
 * Stretches LineRenderer segments along the path; drawing and hiding both collect the segments
 * first when Start has not run yet.
 */
#include "win/highlight_line.h"

#include <cstddef>

namespace slots {

// collected_ stays false in the copy, which is what makes its first use collect.
HighlightLine::HighlightLine(const HighlightLine& other) : ComponentOf<HighlightLine>(other), path(other.path) {}

void HighlightLine::Start() { Collect(); }

void HighlightLine::Collect() {
  collected_ = true;
  lineRenderers = gameObject().GetComponentsInChildren<LineRenderer>(true);
  for (const Ref<LineRenderer>& segment : lineRenderers) {
    segment->startWidth = kSegmentWidth;
    segment->endWidth = kSegmentWidth;
    segment->SetPositionCount(2);
  }
}

void HighlightLine::DrawLines() {
  if (!collected_) Collect();
  for (size_t i = 0; i < lineRenderers.size(); ++i) {
    const Ref<LineRenderer>& segment = lineRenderers[i];
    // With five points, i = 3 joins path[3] to path[4]; a fifth segment would lack an end point.
    if (!segment || i + 1 >= path.size()) continue;
    segment->SetEnabled(true);
    segment->SetPosition(0, path[i]);
    segment->SetPosition(1, path[i + 1]);
  }
}

void HighlightLine::SetVisible(bool on) {
  if (!collected_) Collect();
  for (const Ref<LineRenderer>& segment : lineRenderers) {
    if (segment) segment->SetEnabled(on);
  }
}

}  // namespace slots
