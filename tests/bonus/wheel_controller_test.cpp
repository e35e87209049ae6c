// The wheel component on the panel the scene builder makes: its labels and their colour, the
// draw and stopping angle through Wheel() with scripted draws, the spin button lock, the
// label ring's angles and the music fade. Payment and CloseBonus through the real machine
// scene are in tests/win/feature_scene_test.cpp.
#include <gtest/gtest.h>

#include <cmath>

#include "base/random.h"
#include "bonus/wheel_controller.h"
#include "platform/engine.h"
#include "rules/machine_data.h"
#include "scenes/feature_panels.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

// List order becomes segment order, and each name is built from its own value, so 250000 is
// labelled "R250000".
MachineData WheelData(std::initializer_list<int32_t> rewards) {
  MachineData m;
  m.gameID = "game";
  m.title = "Test";
  for (int32_t r : rewards) m.wheel.push_back({"R" + std::to_string(r), r});
  return m;
}

// fmod keeps the sign of its argument, so negative angles need one more turn to land in 0 to 360:
// -60 becomes 300.
float Mod360(float a) {
  float m = std::fmod(a, 360.0f);
  return m < 0 ? m + 360.0f : m;
}

class WheelTest : public ::testing::Test {
 protected:
  // May be called several times in one test. Each call replaces the panel and the wheel, so
  // references taken from an earlier build must not be used after it.
  void Build(const MachineData& data) {
    engine.BuildScene("Game", [&] {
      ObjectRef canvas = GameObject::Create("Canvas");
      canvas->AddComponent<Canvas>();
      canvas->AddComponent<RectTransform>()->SetSizeDelta({800, 480});
      panel = BuildWheelPanel(canvas, data);
    });
    wheel = panel->GetComponent<WheelController>();
    engine.Step();
  }
  // The tests replace the shared generator with scripted draws; a fixed seed is set again so that
  // what runs next does not depend on them.
  void TearDown() override { Random::Game().Seed(0x5eed); }

  // The template is a label itself, so the children of its parent are the complete ring, in
  // segment order.
  std::vector<ObjectRef> Labels() const { return wheel->itemReward->parent()->children(); }
  float WheelAngle() const { return wheel->wheelObj->transform().localEulerAngles().z; }

  // Declared before the engine, so it is constructed first and destroyed after it.
  test::ScopedDataDir data;
  Engine engine;
  ObjectRef panel;
  Ref<WheelController> wheel;
};

TEST_F(WheelTest, CreationMakesOneLabelPerRewardLargeOnesYellow) {
  struct Case {
    std::initializer_list<int32_t> rewards;
    // The limit is exclusive: 1000000 keeps the template's colour and 1000001 turns yellow.
    std::vector<bool> yellow;
  };
  // The copies are made from label 0: a large first reward must not colour the others.
  const Case cases[] = {
      {{100000, 1000000, 1000001, 5000000, 500000}, {false, false, true, true, false}},
      {{2000000, 1000000, 500000, 1000001}, {true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first reward " << *c.rewards.begin());
    Build(WheelData(c.rewards));
    // The second build must take over the static instance from the first.
    EXPECT_EQ(WheelController::Instance.get(), wheel.get());
    const std::vector<ObjectRef> labels = Labels();
    ASSERT_EQ(labels.size(), c.yellow.size());
    EXPECT_EQ(labels[0], wheel->itemReward) << "the template is label 0";
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_TRUE(labels[i]->activeSelf());
      Ref<Text> text = labels[i]->GetChild(0)->GetComponent<Text>();
      EXPECT_EQ(text->text, wheel->wheelRewards[i].Name);
      EXPECT_EQ(text->color == WheelController::kLargeRewardColor, c.yellow[i]) << "label " << i;
      if (!c.yellow[i]) {
        EXPECT_EQ(text->color, colors::white) << "label " << i << " keeps the template's colour";
      }
    }
  }
  EXPECT_EQ(WheelController::kLargeRewardColor, Color32(255, 235, 4, 255));
}

TEST_F(WheelTest, LabelRingPlacesSegmentIAtIStepsCounterClockwiseFromThePointer) {
  Build(WheelData({1, 2, 3, 4, 5, 6, 7}));  // 360 / 7 = 51 degrees per label
  const std::vector<ObjectRef> labels = Labels();
  ASSERT_EQ(labels.size(), 7u);
  for (size_t i = 0; i < labels.size(); ++i) {
    // Whole-degree steps leave a remainder: label 6 sits at 306, and 54 degrees, not 51, separate
    // it from label 0.
    const float degrees = static_cast<float>(i * 51);
    const glm::vec3 p = labels[i]->transform().localPosition();
    // Negating x makes the angle grow counter-clockwise from the top: a label straight to the
    // left, with x negative and y zero, gives 90.
    const float angleFromTop = Mod360(std::atan2(-p.x, p.y) * 180.0f / 3.14159265f);
    EXPECT_NEAR(angleFromTop, degrees, 0.01f) << "label " << i;
    // Along the spoke: outward on the right half, inward on the left half, so none reads upside down.
    const bool leftHalf = degrees > 0.0f && degrees < 180.0f;
    // Label 1 at 51 degrees is turned to -39, which is 321; label 4 at 204 degrees is turned to
    // 294. Both stay within a quarter turn of upright.
    const float turn = leftHalf ? -90.0f : 90.0f;
    // The added 0.001 keeps a rounding error just below zero from wrapping to almost 360 where 0
    // is expected; the tolerance absorbs it.
    EXPECT_NEAR(Mod360(labels[i]->transform().localEulerAngles().z - turn + 0.001f), degrees, 0.01f)
        << "the text runs along the spoke";
    const float upright = Mod360(labels[i]->transform().localEulerAngles().z + 0.001f);
    // Label 0 stands at exactly 90 degrees, so the limits leave half a degree of room on each
    // side.
    EXPECT_FALSE(upright > 90.5f && upright < 269.5f) << "label " << i << " reads upside down at rest";
  }
}

struct SpinCase {
  const char* name;
  int segments;
  // The number of re-draws varies, so the list has no fixed length; jitter, turns and duration are
  // its last three values.
  std::vector<double> script;  // r, v, re-draws, jitter, turns, duration
  int32_t target;
  // Jitter minus target times the step, plus 360 for each turn. The first case gives -7.5 - 9 × 30
  // + 5 × 360 = 1522.5.
  float angle;
};

TEST_F(WheelTest, SpinDrawsTheTargetAndStopsOnIt) {
  // In the second case 0.9 rejects segment 5 (2M) and then segment 3 (750K), and segment 4 (150K)
  // is kept. In the first, 0.01 lets segment 9 (5M) stand at once.
  const SpinCase cases[] = {
      {"12 segments, v low keeps 5M", 12, {9, 0.01, -7.5, 5, 4.0}, 9, -7.5f - 270.0f + 1800.0f},
      {"12 segments, v high re-draws 2M then 750K", 12, {5, 0.9, 3, 4, 2.5, 4, 3.0}, 4, 2.5f - 120.0f + 1440.0f},
      {"7 segments, 51 degrees each", 7, {6, 0.5, 10.0, 6, 5.0}, 6, 10.0f - 306.0f + 2160.0f},
  };
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.segments == 12 ? WheelData({100000, 250000, 500000, 750000, 150000, 2000000, 200000, 1000000, 300000,
                                        5000000, 400000, 800000})
                           : WheelData({1, 2, 3, 4, 5, 6, 7}));
    Random::Game() = Random::Scripted({});
    for (double d : c.script) Random::Game().Script({d});
    wheel->OpenWheel();
    EXPECT_TRUE(wheel->animator->isShown());
    EXPECT_TRUE(wheel->audioSource->isPlaying());

    ASSERT_TRUE(wheel->spinBut->Click());
    // All draws happen within the press. A value left over would mean fewer re-draws than the case
    // describes.
    EXPECT_EQ(Random::Game().ScriptLeft(), 0u);
    EXPECT_EQ(wheel->lastTarget(), c.target);
    EXPECT_FLOAT_EQ(wheel->lastAngle(), c.angle);
    EXPECT_FALSE(wheel->animator->enabled());
    EXPECT_TRUE(wheel->fxSouce->isPlaying());
    EXPECT_FALSE(wheel->spinBut->interactable);
    EXPECT_FALSE(wheel->spinBut->Click()) << "no second spin while one runs";

    engine.Advance(wheel->lastDuration() * 0.5f);
    EXPECT_TRUE(wheel->fxSouce->isPlaying());
    // The extra 0.05 s carries the clock past the end of the rotation but not to the close.
    engine.Advance(wheel->lastDuration() * 0.5f + 0.05f);
    const float step = static_cast<float>(360 / c.segments);
    EXPECT_NEAR(Mod360(WheelAngle()), Mod360(c.angle), 0.01f);
    // Adding the target's own offset leaves only the jitter, here at most 10 degrees either way:
    // 82.5 + 270 = 352.5, which is -7.5 from a full turn.
    EXPECT_LE(std::fabs(std::remainder(WheelAngle() + static_cast<float>(c.target) * step, 360.0f)), 10.0f);
    EXPECT_FALSE(wheel->fxSouce->isPlaying()) << "the spinning sound stops with the wheel";
    EXPECT_FALSE(wheel->spinBut->interactable) << "locked until the close, 2 s later";

    engine.Advance(WheelController::kCloseDelay);
    EXPECT_TRUE(wheel->spinBut->interactable);
    EXPECT_TRUE(wheel->animator->enabled());
  }
}

TEST_F(WheelTest, RotationTravelsTheWholeDifferenceFromWhereTheLastSpinStopped) {
  Build(WheelData({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}));
  // Target 2, no re-draw, no jitter, 4 turns and 3 s: -60 + 1440 = 1380, which shows as 300.
  Random::Game() = Random::Scripted({2, 0.5, 0.0, 4, 3.0});
  wheel->Wheel();
  engine.Advance(3.1f + WheelController::kCloseDelay);
  ASSERT_NEAR(Mod360(WheelAngle()), 300.0f, 0.01f);  // -60 + 4 turns

  // From 300 to 1 × -30 + 5 turns + 0 = 1770: 1470 degrees, over 4 s. Half-way the wheel has
  // travelled far more than the shortest way round would ever allow.
  Random::Game() = Random::Scripted({1, 0.5, 0.0, 5, 4.0});
  wheel->Wheel();
  float travelled = 0;
  float last = WheelAngle();
  // 300 frames are 5 s, one more than the rotation takes.
  for (int i = 0; i < 300; ++i) {
    engine.Step(1.0f / 60.0f);
    float now = WheelAngle();
    // Valid while the wheel turns forward by less than one turn a frame; the average here is about
    // 6 degrees. A step backwards would count as nearly 360 and spoil the sum.
    travelled += Mod360(now - last);
    last = now;
  }
  EXPECT_NEAR(travelled, 1470.0f, 0.5f);
  // 1770 less four full turns.
  EXPECT_NEAR(Mod360(WheelAngle()), 330.0f, 0.01f);
}

TEST_F(WheelTest, MusicFadesAfterTheCloseAndIsResetWhenItEnds) {
  Build(WheelData({100, 200, 300}));
  Random::Game() = Random::Scripted({0, 0.5, 0.0, 4, 3.0});
  wheel->OpenWheel();
  wheel->Wheel();
  // The duration is scripted as 3 s, so the moment of the close is known exactly.
  engine.Advance(3.0f + WheelController::kCloseDelay + 0.02f);  // just past the close
  EXPECT_FLOAT_EQ(wheel->volume, 1.0f);
  engine.Advance(WheelController::kFadeDelay + 1.0f);  // half-way through the fade
  EXPECT_GT(wheel->volume, 0.05f);
  EXPECT_LT(wheel->volume, 0.95f);
  // The component's figure and the source's real volume have to move together during the fade.
  EXPECT_FLOAT_EQ(wheel->audioSource->volume(), wheel->volume);
  EXPECT_TRUE(wheel->audioSource->isPlaying());
  engine.Advance(1.1f);
  EXPECT_FALSE(wheel->audioSource->isPlaying());
  // The volume is put back only once the source has stopped, so the music is not heard again at
  // full strength.
  EXPECT_FLOAT_EQ(wheel->volume, 1.0f);
  EXPECT_FLOAT_EQ(wheel->audioSource->volume(), 1.0f);
}

}  // namespace
}  // namespace slots
