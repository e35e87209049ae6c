// The payline drawing: segments collected in hierarchy order, drawn between path points,
// shown and hidden together, and a copy that draws with its own segments at once.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "win/highlight_line.h"

namespace slots {
namespace {

// Each test gets a fresh scene with one root, four child segments and a five-point path, already
// stepped once so that the segments are collected. The tests then assign the path, call DrawLines
// and read the renderers back. The copy test takes no further step.
class HighlightLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.BuildScene("s", [&] {
      root = GameObject::Create("HighlightLine");
      line = root->AddComponent<HighlightLine>();
      for (int i = 0; i < 4; ++i) {
        ObjectRef seg = GameObject::Create("Segment" + std::to_string(i), root);
        // Segments start disabled, so an enabled one later proves that DrawLines switched it on.
        seg->AddComponent<LineRenderer>()->SetEnabled(false);
      }
    });
    engine.Step();  // Start collects
    // Five points give four joins, one per segment.
    path = {{-7.2f, 0, 5.6f}, {-5.6f, 0, 4.2f}, {-4.0f, 0, 5.6f}, {-2.4f, 0, 7.0f}, {-0.8f, 0, 5.6f}};
  }
  Engine engine;
  ObjectRef root;
  Ref<HighlightLine> line;
  std::vector<glm::vec3> path;
};

TEST_F(HighlightLineTest, CollectsSegmentsInHierarchyOrderWithWidthsAndTwoPoints) {
  ASSERT_EQ(line->lineRenderers.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Ref<LineRenderer>& seg = line->lineRenderers[i];
    EXPECT_EQ(seg->gameObject().name(), "Segment" + std::to_string(i));
    EXPECT_FLOAT_EQ(seg->startWidth, 0.05f);
    EXPECT_FLOAT_EQ(seg->endWidth, 0.05f);
    EXPECT_EQ(seg->positionCount(), 2);
  }
}

TEST_F(HighlightLineTest, DrawLinesJoinsNeighbouringPointsAndSetVisibleSwitchesAll) {
  line->path = path;
  line->DrawLines();
  for (size_t i = 0; i < 4; ++i) {
    const Ref<LineRenderer>& seg = line->lineRenderers[i];
    EXPECT_TRUE(seg->enabled());
    EXPECT_EQ(seg->GetPosition(0), path[i]);
    // Neighbours share a point: segment 1 runs from (-5.6, 0, 4.2) to (-4.0, 0, 5.6), where
    // segment 2 begins.
    EXPECT_EQ(seg->GetPosition(1), path[i + 1]);
  }
  line->SetVisible(false);
  for (const auto& seg : line->lineRenderers) EXPECT_FALSE(seg->enabled());
  line->SetVisible(true);
  for (const auto& seg : line->lineRenderers) EXPECT_TRUE(seg->enabled());
}

TEST_F(HighlightLineTest, ACopyDrawsWithItsOwnSegmentsInTheFrameItWasMade) {
  ObjectRef copy = Instantiate(root, root->parent(), false);
  Ref<HighlightLine> copyLine = copy->GetComponent<HighlightLine>();
  copyLine->path = path;
  // No engine step has run since Instantiate, so the copy must have its segments without waiting
  // for another frame.
  copyLine->DrawLines();
  ASSERT_EQ(copyLine->lineRenderers.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Comparing transform addresses checks identity; segment names could not tell the copy's
    // children from the original's.
    EXPECT_EQ(&copyLine->lineRenderers[i]->gameObject().parent()->transform(), &copy->transform());
    EXPECT_EQ(copyLine->lineRenderers[i]->GetPosition(1), path[i + 1]);
    EXPECT_FALSE(line->lineRenderers[i]->enabled()) << "the original drawing is not changed";
  }
}

}  // namespace
}  // namespace slots
