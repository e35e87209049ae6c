/*
 * Drives tweens through an engine with hand-picked step lengths and compares the values, the
 * callbacks and the handles with what the clock should give. A tween is created, configured by
 * chained calls, and first applied in a later engine step; from then on each step moves it until
 * it completes, is killed, or loses its target, owner, scene or engine. The tests go from the
 * clock and the eases through killing to sequences, rotations, paths and loops. Final values are
 * mostly compared exactly, since a tween must land on its target and not merely near it, while
 * values along the way allow for rounding.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"

namespace slots {
namespace {

using tween::RotateMode;

// A component with no behaviour of its own, used to give a tween an owner other than a game
// object.
struct Marker : ComponentOf<Marker> {};

// The engine is declared before the object, so it exists when the object is created and is still
// there when the reference is released.
class TweenTest : public ::testing::Test {
 protected:
  Engine engine;
  ObjectRef obj = GameObject::Create("target");

  // Steps until `pred` holds; returns the number of steps taken (or -1 after `limit`).
  template <class Pred>
  int StepUntil(Pred pred, float dt, int limit = 10000) {
    for (int i = 1; i <= limit; ++i) {
      engine.Step(dt);
      if (pred()) return i;
    }
    return -1;
  }
};

// Angle in degrees between two orientations.
float AngleBetween(glm::quat a, glm::quat b) {
  // A quaternion and its negative are the same orientation, hence the absolute value. Rounding can
  // push the dot product just above 1, where acos gives NaN, hence the cap. The dot is the cosine
  // of half the angle: for 90 degrees apart it is 0.707, acos gives 45, and doubling restores 90.
  float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
  return glm::degrees(2.0f * std::acos(d));
}

glm::quat AboutZ(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

// --- clock --------------------------------------------------------------------------------

struct TimingCase {
  // Times are in seconds; the expected steps are counted from 1.
  float delay;
  float duration;
  float dt;
  int completeStep;  // the step in which OnComplete runs
  int firstUpdateStep;
};

TEST_F(TweenTest, StartsAfterItsDelayAndCompletesAtTheFirstPassAtOrPastItsEnd) {
  // A step counts once the summed time reaches the mark. With a delay of 0.25 and steps of 0.1,
  // the first update comes at 0.3, which is step 3.
  const TimingCase cases[] = {
      {0.0f, 1.0f, 0.1f, 10, 1},      {0.5f, 1.0f, 0.1f, 15, 5},  // nothing happens during the delay
      {0.0f, 0.3f, 0.1f, 3, 1},                                   // float steps that sum just short of 0.3 still count
      {0.0f, 1.0f, 1.0f / 60, 60, 1}, {0.0f, 0.0f, 0.1f, 1, 1},   // zero duration: the first pass sets the end value
      {0.25f, 0.5f, 0.1f, 8, 3},                                  // 0.75 falls between passes: the one at 0.8 ends it
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << " duration " << c.duration << " dt " << c.dt);
    Engine fresh;
    std::vector<float> values;
    int completedAt = -1, step = 0;
    // The empty owner ties the tween to no object. The callbacks capture by reference, so
    // OnComplete records whichever step the loop below is in.
    tween::Float({}, 2.0f, 12.0f, c.duration, [&](float v) { values.push_back(v); })
        .SetEase(Ease::Linear)
        .SetDelay(c.delay)
        .OnComplete([&] { completedAt = step; });
    int firstUpdate = -1;
    // Three extra steps let a second completion or a late update show: the first would overwrite
    // completedAt, the second would put the target value in the list twice.
    for (step = 1; step <= c.completeStep + 3; ++step) {
      fresh.Step(c.dt);
      if (firstUpdate < 0 && !values.empty()) firstUpdate = step;
    }
    EXPECT_EQ(completedAt, c.completeStep);
    EXPECT_EQ(firstUpdate, c.firstUpdateStep);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 12.0f);  // exactly the target
    for (size_t i = 0; i + 1 < values.size(); ++i) EXPECT_LT(values[i], 12.0f);
  }
}

TEST_F(TweenTest, ValueTracksEasedProgress) {
  std::vector<double> values;
  tween::Double(obj, 1000.0, 2000.0, 1.0f, [&](double v) { values.push_back(v); }).SetEase(Ease::Linear);
  engine.Advance(1.0f, 0.25f);
  ASSERT_EQ(values.size(), 4u);
  // A quarter of the way from 1000 to 2000. The last value is compared exactly, because the end
  // must be the target itself and not a computed sum.
  EXPECT_DOUBLE_EQ(values[0], 1250.0);
  EXPECT_DOUBLE_EQ(values[1], 1500.0);
  EXPECT_EQ(values[3], 2000.0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  float last = 0;
  tween::Float({}, 0.0f, 1.0f, 1.0f, [&](float v) { last = v; });
  engine.Step(0.5f);
  EXPECT_FLOAT_EQ(last, EaseValue(Ease::OutQuad, 0.5f));
  // Halfway through, OutQuad gives 1 - 0.5 * 0.5 = 0.75, while a linear tween would give 0.5, so
  // the two cannot be confused.
  EXPECT_FLOAT_EQ(last, 0.75f);
}

TEST_F(TweenTest, TransformTweensEndExactlyOnTheirTargets) {
  ObjectRef parent = GameObject::Create("parent");
  // Offset, turned and scaled, so that the world-space move has to be converted through the parent
  // while the local tweens must ignore it.
  parent->transform().SetLocalPosition({3, -2, 1});
  parent->transform().SetLocalEulerAngles({0, 0, 30});
  parent->transform().SetLocalScale({2, 2, 2});
  obj->SetParent(parent);
  const glm::vec3 world(1.25f, 7.5f, -3.0f), local(0.1f, 0.2f, 0.3f), scale(1.2f, 1.2f, 0.0f);

  ObjectRef a = GameObject::Create("a", parent), b = GameObject::Create("b", parent),
            c = GameObject::Create("c", parent);
  tween::Move(a, world, 0.7f).SetEase(Ease::OutBack);
  tween::MoveLocal(b, local, 0.7f).SetEase(Ease::InOutSine);
  tween::Scale(c, scale, 0.7f).SetEase(Ease::InSine);
  // Runs 0.3 s beyond the end. OutBack overshoots on its way, yet all three must finish on exactly
  // the values they were given.
  engine.Advance(1.0f, 0.1f);
  EXPECT_EQ(a->transform().position(), world);
  EXPECT_EQ(b->transform().localPosition(), local);
  EXPECT_EQ(c->transform().localScale(), scale);
  EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenBegins) {
  tween::MoveLocal(obj, {10, 0, 0}, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
  engine.Step(0.25f);
  obj->transform().SetLocalPosition({6, 0, 0});  // moved during the delay
  engine.Step(0.25f);                            // begins here, from x = 6
  engine.Step(0.5f);
  // Halfway from 6 to 10. Had the start been read when the tween was made, at x = 0, this would be
  // 5.
  EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 8.0f);
}

TEST_F(TweenTest, NewestTweenOnATargetGoverns) {
  tween::MoveLocal(obj, {0, 0, 10}, 0.1f).SetEase(Ease::Linear);
  engine.Step(0.05f);
  tween::MoveLocal(obj, {0, 0, 4}, 0.1f).SetEase(Ease::Linear);
  // The older one ends at 10; the newer one, applied after it, begins from there and is
  // already halfway (it was made 0.05 s ago).
  engine.Step(0.05f);
  // The older tween has set z to 10 in this pass, and half the way from 10 to 4 is 7. This holds
  // only if tweens are applied in the order they were made.
  EXPECT_FLOAT_EQ(obj->transform().localPosition().z, 7.0f);
  engine.Step(0.05f);
  EXPECT_FLOAT_EQ(obj->transform().localPosition().z, 4.0f);
}

TEST_F(TweenTest, TweenMadeDuringAPassIsFirstUpdatedInTheNext) {
  std::vector<float> second;
  tween::Float({}, 0, 1, 0.1f, [](float) {}).OnComplete([&] {
    tween::Float({}, 5.0f, 6.0f, 0.2f, [&](float v) { second.push_back(v); }).SetEase(Ease::Linear);
  });
  engine.Step(0.1f);
  // The second tween was made while this pass was running, so it must wait for the next one. By
  // then 0.1 of its 0.2 s have passed, which gives 5.5.
  EXPECT_TRUE(second.empty());
  engine.Step(0.1f);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FLOAT_EQ(second[0], 5.5f);
}

TEST_F(TweenTest, TimeScaleSlowsTweens) {
  float last = 0;
  tween::Float({}, 0, 1, 1.0f, [&](float v) { last = v; }).SetEase(Ease::Linear);
  Time::SetTimeScale(0.5f);
  engine.Step(1.0f);
  EXPECT_FLOAT_EQ(last, 0.5f);
  Time::SetTimeScale(1.0f);
}

// --- eases ---------------------------------------------------------------------------------

TEST(Ease, ValuesAtKnownPoints) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // Expected values come from each curve's formula: InOutQuad is 2 * t * t in its first half, so
  // 0.25 gives 0.125, and mirrors that in the second, so 0.75 gives 0.875.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InSine, 0.5f, 1.0f - std::cos(glm::pi<float>() / 4)},
      {Ease::OutSine, 0.5f, std::sin(glm::pi<float>() / 4)},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InOutSine, 0.25f, 0.5f * (1.0f - std::cos(glm::pi<float>() / 4))},
      {Ease::OutBack, 0.5f, 1.0876975f},  // past the end before settling
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease " << int(c.ease) << " t " << c.t);
    EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f);
  }
  for (Ease e :
       {Ease::Linear, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad,
        Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, Ease::InBack, Ease::OutBack, Ease::InOutBack}) {
    // The ends are compared exactly, unlike the points between, because a finished tween must not
    // miss its target by a rounding error. This includes the Back curves, which leave the 0 to 1
    // range on the way.
    EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
    EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
    EXPECT_EQ(EaseValue(e, -1.0f), 0.0f);  // clamped
    EXPECT_EQ(EaseValue(e, 2.0f), 1.0f);
  }
  // Both names stand for the same enumerator value, so choosing the default is choosing OutQuad.
  EXPECT_EQ(Ease::Default, Ease::OutQuad);
}

// --- kill ----------------------------------------------------------------------------------

TEST_F(TweenTest, KillStopsOneTweenWithOrWithoutCompleting) {
  int updates = 0, completes = 0;
  tween::Tween t = tween::MoveLocal(obj, {4, 0, 0}, 1.0f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
  engine.Step(0.1f);
  ASSERT_TRUE(t);
  t.Kill();
  EXPECT_FALSE(t);
  // Read after the kill: a plain Kill leaves the object where the last update put it, and the two
  // seconds that follow must not move it.
  float x = obj->transform().localPosition().x;
  engine.Advance(2.0f, 0.1f);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(obj->transform().localPosition().x, x);

  tween::Tween u = tween::MoveLocal(obj, {9, 0, 0}, 1.0f).OnComplete([&] { ++completes; });
  u.Kill(true);  // before its first pass: still ends on its target
  // Completing happens inside Kill itself, so the callback has run and the position is set without
  // another engine step.
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(obj->transform().localPosition().x, 9.0f);
  u.Kill(true);  // an empty handle does nothing
  EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, KillTargetEndsEveryTweenOnThatObjectOnly) {
  ObjectRef other = GameObject::Create("other");
  Ref<Marker> marker = obj->AddComponent<Marker>();
  int ownedUpdates = 0;
  tween::MoveLocal(obj, {1, 0, 0}, 1.0f);
  tween::Scale(obj, {2, 2, 2}, 1.0f);
  tween::Float(marker, 0, 1, 1.0f, [&](float) { ++ownedUpdates; });  // owned by a component of obj
  tween::Tween keep = tween::MoveLocal(other, {1, 0, 0}, 1.0f);
  EXPECT_TRUE(tween::IsTweening(obj));
  // Counts the move, the scale and the tween owned by the marker, since a component's tweens
  // belong to its object too. The other object's tween is left alone.
  EXPECT_EQ(tween::KillTarget(obj), 3);
  EXPECT_FALSE(tween::IsTweening(obj));
  engine.Step(0.1f);
  EXPECT_EQ(ownedUpdates, 0);
  EXPECT_TRUE(keep);
  EXPECT_EQ(tween::ActiveCount(), 1);
}

TEST_F(TweenTest, KillTargetWithCompleteSetsEndValues) {
  int completes = 0;
  tween::MoveLocal(obj, {5, 5, 5}, 2.0f).OnComplete([&] { ++completes; });
  engine.Step(0.1f);
  // Only 0.1 of 2 seconds has been played. The end value and the callback both come from the kill,
  // before any further step.
  EXPECT_EQ(tween::KillTarget(obj, true), 1);
  EXPECT_EQ(obj->transform().localPosition(), glm::vec3(5, 5, 5));
  EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, DestroyedTargetOrOwnerKillsItsTweensWithoutCompleting) {
  Ref<Marker> marker = GameObject::Create("owner")->AddComponent<Marker>();
  int completes = 0, ownedUpdates = 0;
  tween::Tween moved = tween::MoveLocal(obj, {1, 0, 0}, 1.0f).OnComplete([&] { ++completes; });
  tween::Tween owned =
      tween::Float(marker, 0, 1, 1.0f, [&](float) { ++ownedUpdates; }).OnComplete([&] { ++completes; });
  engine.Step(0.1f);
  EXPECT_EQ(ownedUpdates, 1);
  // Destroy only marks the object; it goes at the end of the next step. The owned tween therefore
  // gets one more update in that step, which takes the count from 1 to 2.
  Destroy(obj);
  Destroy(marker->object());
  engine.Step(0.1f);                                                 // swept at the end of this frame
  EXPECT_EQ(tween::KillTarget(GameObject::Create("bystander")), 0);  // looks past the gone owner safely
  engine.Step(0.1f);
  EXPECT_FALSE(moved);
  EXPECT_FALSE(owned);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(ownedUpdates, 2);  // ran in the frame of Destroy, never after
}

TEST_F(TweenTest, KillFromInsideItsOwnCallbackIsSafe) {
  tween::Tween t;
  int updates = 0;
  // The handle is assigned before the first update can run, since updates only happen in a step.
  // The kill then ends a tween whose own function is still executing, and that function must stay
  // valid until it returns.
  t = tween::Float({}, 0, 1, 1.0f, [&](float) {
    ++updates;
    t.Kill();
  });
  engine.Advance(0.5f, 0.1f);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(t);
}

TEST_F(TweenTest, SceneUnloadAndEngineEndClearEverything) {
  tween::Tween t = tween::MoveLocal(obj, {1, 0, 0}, 1.0f);
  tween::Tween free = tween::Float({}, 0, 1, 5.0f, [](float) {});
  // A scene change ends both kinds: the tween on an object of the old scene and the one that
  // belongs to nothing.
  engine.BuildScene("next", [] {});
  EXPECT_FALSE(t);
  EXPECT_FALSE(free);
  EXPECT_EQ(tween::ActiveCount(), 0);

  // Declared outside the block so that it outlives the inner engine; a handle must read as empty
  // once its engine is gone.
  tween::Tween old;
  {
    Engine other;  // a new engine is hooked afresh
    float v = 0;
    old = tween::Float({}, 0, 1, 0.5f, [&](float x) { v = x; }).SetEase(Ease::Linear);
    other.Step(0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    tween::Float({}, 0, 1, 5.0f, [&](float x) { v = x; });
  }
  EXPECT_FALSE(old);
  EXPECT_EQ(tween::ActiveCount(), 0);
}

// A plain test without the fixture, because the fixture would create an engine. Without one,
// making a tween returns an empty handle that can still be tested.
TEST(TweenWithoutEngine, GivesEmptyHandles) {
  ASSERT_FALSE(Engine::HasCurrent());
  EXPECT_FALSE(tween::Float({}, 0, 1, 1.0f, [](float) {}));
  EXPECT_FALSE(tween::NewSequence());
}

TEST_F(TweenTest, EmptyTargetGivesEmptyHandle) {
  // With no object to move, or no points to follow, there is nothing to play, and the caller gets
  // an empty handle.
  EXPECT_FALSE(tween::MoveLocal(ObjectRef(), {1, 1, 1}, 1.0f));
  EXPECT_FALSE(tween::Path(obj, {}, 1.0f));
}

// --- sequences -----------------------------------------------------------------------------

TEST_F(TweenTest, SequencePlaysMembersOneAfterAnother) {
  // The reel's landing bounce: past the slot in 0.1 s, back onto it in another 0.1 s.
  std::vector<std::string> log;
  tween::Sequence seq = tween::NewSequence();
  // Once appended, a tween is played by the sequence and not on its own; otherwise both moves
  // would run from the first step.
  seq.Append(
         tween::MoveLocal(obj, {0, 0, 3.64f}, 0.1f).SetEase(Ease::Linear).OnComplete([&] { log.push_back("past"); }))
      .Append(
          tween::MoveLocal(obj, {0, 0, 4.2f}, 0.1f).SetEase(Ease::Linear).OnComplete([&] { log.push_back("back"); }))
      .OnComplete([&] { log.push_back("done"); });
  EXPECT_FLOAT_EQ(seq.Duration(), 0.2f);
  engine.Step(0.05f);
  EXPECT_FLOAT_EQ(obj->transform().localPosition().z, 1.82f);
  engine.Step(0.05f);
  EXPECT_EQ(obj->transform().localPosition().z, 3.64f);
  EXPECT_EQ(log, (std::vector<std::string>{"past"}));
  engine.Step(0.05f);
  // The second move reads its start when its turn comes: halfway from 3.64 to 4.2 is 3.92.
  EXPECT_FLOAT_EQ(obj->transform().localPosition().z, 3.92f);
  engine.Step(0.05f);
  EXPECT_EQ(obj->transform().localPosition().z, 4.2f);
  // The sequence's own callback follows that of its last member, in the same step, and the handle
  // is empty right after.
  EXPECT_EQ(log, (std::vector<std::string>{"past", "back", "done"}));
  EXPECT_FALSE(seq);
}

TEST_F(TweenTest, SequenceCarriesLeftoverTimeIntoTheNextMember) {
  tween::Sequence seq = tween::NewSequence();
  seq.Append(tween::MoveLocal(obj, {1, 0, 0}, 0.1f).SetEase(Ease::Linear))
      .Append(tween::MoveLocal(obj, {1, 1, 0}, 0.2f).SetEase(Ease::Linear));
  // One step of 0.2 s covers the first member's 0.1 s and hands the remaining 0.1 s to the second,
  // which is half of its 0.2 s. Dropping the rest would make a sequence run longer at low frame
  // rates.
  engine.Step(0.2f);  // the first ends at 0.1; the second is already halfway
  EXPECT_FLOAT_EQ(obj->transform().localPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(obj->transform().localPosition().y, 0.5f);
}

TEST_F(TweenTest, SequenceJoinIntervalAndDelay) {
  ObjectRef other = GameObject::Create("other");
  int done = 0;
  tween::Sequence seq = tween::NewSequence();
  seq.SetDelay(0.5f)
      .Append(tween::MoveLocal(obj, {2, 0, 0}, 0.5f).SetEase(Ease::Linear))
      .Join(tween::Scale(obj, {3, 3, 3}, 1.0f).SetEase(Ease::Linear))  // plays beside the move
      .AppendInterval(0.5f)
      .Append(tween::MoveLocal(other, {0, 7, 0}, 0.5f).SetEase(Ease::Linear))
      .OnComplete([&] { ++done; });
  // The move and the joined scale start together and take as long as the longer one, 1.0 s. With
  // the interval of 0.5 and the last move of 0.5 that makes 2.0; the delay is not counted.
  EXPECT_FLOAT_EQ(seq.Duration(), 2.0f);
  engine.Step(0.5f);
  EXPECT_EQ(obj->transform().localPosition().x, 0.0f);
  engine.Step(0.5f);
  // At 1.0 s on the clock, 0.5 s after the delay, the move is over while the scale is halfway from
  // 1 to 3.
  EXPECT_EQ(obj->transform().localPosition().x, 2.0f);
  EXPECT_FLOAT_EQ(obj->transform().localScale().x, 2.0f);
  engine.Step(0.5f);
  EXPECT_EQ(obj->transform().localScale().x, 3.0f);
  EXPECT_EQ(other->transform().localPosition().y, 0.0f);
  engine.Step(0.5f);  // the interval
  EXPECT_EQ(other->transform().localPosition().y, 0.0f);
  engine.Step(0.5f);
  EXPECT_EQ(other->transform().localPosition().y, 7.0f);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, SequenceSurvivesAMemberWhoseTargetDies) {
  ObjectRef doomed = GameObject::Create("doomed");
  int done = 0;
  tween::Sequence seq = tween::NewSequence();
  seq.Append(tween::MoveLocal(doomed, {1, 0, 0}, 0.2f)).Append(tween::MoveLocal(obj, {0, 1, 0}, 0.2f)).OnComplete([&] {
    ++done;
  });
  Destroy(doomed);
  // Long enough for both 0.2 s members, so the result holds whether or not the dead member still
  // takes up its time.
  engine.Advance(0.5f, 0.1f);
  EXPECT_EQ(obj->transform().localPosition().y, 1.0f);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, SequenceKillWithCompleteFinishesRemainingMembersInOrder) {
  std::vector<int> order;
  tween::Sequence seq = tween::NewSequence();
  seq.Append(tween::MoveLocal(obj, {1, 0, 0}, 1.0f).OnComplete([&] { order.push_back(1); }))
      .Append(tween::MoveLocal(obj, {2, 0, 0}, 1.0f).OnComplete([&] { order.push_back(2); }))
      .OnComplete([&] { order.push_back(3); });
  engine.Step(0.1f);
  // The first member is a tenth done and the second has not begun. Both are completed in turn
  // before the sequence's own callback, so the object ends where the second one leads.
  seq.Kill(true);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(obj->transform().localPosition().x, 2.0f);
  EXPECT_EQ(tween::ActiveCount(), 0);
}

// --- rotation ------------------------------------------------------------------------------

TEST_F(TweenTest, WholeDifferenceRotationTravelsEveryTurn) {
  obj->transform().SetLocalEulerAngles({0, 0, 0});
  // The target is 1410 degrees, which is 14.1 degrees for each of the 100 steps below.
  const float target = 4 * 360.0f - 30.0f;  // four turns, stopping at -30
  tween::Rotate(obj, {0, 0, target}, 1.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  float previous = 0, travelled = 0;
  for (int i = 0; i < 100; ++i) {
    engine.Step(0.01f);
    float z = glm::degrees(glm::eulerAngles(obj->transform().rotation()).z);
    // The angle read back wraps at 180. Going from 175 to -170.9 is a raw difference of -345.9,
    // which the remainder turns back into 14.1. This works as long as one step turns by less than
    // half a circle.
    float step = std::remainder(z - previous, 360.0f);
    EXPECT_GT(step, 0.0f);  // always turning forward
    travelled += step;
    previous = z;
  }
  EXPECT_NEAR(travelled, target, 0.05f);
  EXPECT_LT(AngleBetween(obj->transform().rotation(), AboutZ(-30.0f)), 0.01f);
}

TEST_F(TweenTest, ShortestRotationTakesTheShortWayRound) {
  obj->transform().SetLocalEulerAngles({0, 0, 10});
  tween::RotateLocal(obj, {0, 0, 350}, 1.0f).SetEase(Ease::Linear);  // 20 degrees backwards
  engine.Step(0.5f);
  // From 10 to 350 the short way is 20 degrees back through 0, so half the time gives 0. The long
  // way round would be at 180 here.
  EXPECT_LT(AngleBetween(obj->transform().localRotation(), AboutZ(0.0f)), 0.01f);
  engine.Step(0.5f);
  EXPECT_LT(AngleBetween(obj->transform().localRotation(), AboutZ(-10.0f)), 0.001f);
}

TEST_F(TweenTest, WholeDifferenceRotationOfEveryAxis) {
  // A coin spinning to (720, 720, 720) is back where it started, after turning.
  tween::Rotate(obj, {720, 720, 720}, 1.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  engine.Step(0.1f);
  // The start and the end are the same orientation, so a shortest-way rotation would not move at
  // all. Being off the identity after a tenth of the time shows that the turns are really made.
  EXPECT_GT(AngleBetween(obj->transform().rotation(), glm::quat(1, 0, 0, 0)), 1.0f);
  engine.Step(0.9f);
  EXPECT_LT(AngleBetween(obj->transform().rotation(), glm::quat(1, 0, 0, 0)), 0.01f);
}

// --- paths ---------------------------------------------------------------------------------

TEST_F(TweenTest, PathPassesThroughEveryPointAndEndsOnTheLast) {
  const std::vector<glm::vec3> points{{2, 0, 0}, {2, 2, 0}, {0, 2, 1}, {-1, 0, 1}};
  for (tween::PathType type : {tween::PathType::CatmullRom, tween::PathType::Linear}) {
    SCOPED_TRACE(int(type));
    // Put back for each path type, because the path starts from where the object stands and the
    // previous round left it on the last point.
    obj->transform().SetPosition({0, 0, 0});
    tween::Path(obj, points, 1.0f, type, 10).SetEase(Ease::Linear);
    // Keeps the smallest distance seen to each point. The straight path is about 8.5 units long,
    // so each of the 1000 steps covers under 0.01, and a path that passes through a point is
    // sampled well within the 0.02 allowed.
    std::vector<float> nearest(points.size(), 1e9f);
    glm::vec3 previous(0.0f);
    float longestStep = 0;
    for (int i = 0; i < 1000; ++i) {
      engine.Step(0.001f);
      glm::vec3 p = obj->transform().position();
      for (size_t k = 0; k < points.size(); ++k) nearest[k] = std::min(nearest[k], glm::length(p - points[k]));
      longestStep = std::max(longestStep, glm::length(p - previous));
      previous = p;
    }
    for (float d : nearest) EXPECT_LT(d, 0.02f);
    EXPECT_EQ(obj->transform().position(), points.back());
    EXPECT_LT(longestStep, 0.03f);  // even speed: no jumps along the way
  }
}

TEST_F(TweenTest, LocalPathUsesParentSpace) {
  ObjectRef parent = GameObject::Create("parent");
  parent->transform().SetLocalPosition({10, 0, 0});
  obj->SetParent(parent, false);
  obj->transform().SetLocalPosition({0, 0, 0});
  tween::PathLocal(obj, {{1, 1, 0}, {2, 0, 0}}, 0.5f).SetEase(Ease::Linear);
  engine.Advance(0.5f, 0.1f);
  EXPECT_EQ(obj->transform().localPosition(), glm::vec3(2, 0, 0));
  // The parent stands at x = 10 without turn or scale, so the local end at 2 is 12 in the world.
  EXPECT_FLOAT_EQ(obj->transform().position().x, 12.0f);
}

// --- loops ---------------------------------------------------------------------------------

TEST_F(TweenTest, YoyoLoopsPlayBackwardsEveryOtherTime) {
  std::vector<float> values;
  tween::Float({}, 0, 1, 1.0f, [&](float v) { values.push_back(v); })
      .SetEase(Ease::Linear)
      .SetLoops(2, tween::LoopType::Yoyo);
  engine.Advance(2.0f, 0.5f);
  // The two loops are one play forwards and one back, each of 1 s, so the tween finishes on its
  // start value and not on its target.
  EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenTest, FiftyTweensReuseTheirSlots) {
  for (int round = 0; round < 3; ++round) {
    // All fifty move the same object, so what it shows after a pass is the value of the tween
    // applied last.
    for (int i = 0; i < 50; ++i) tween::MoveLocal(obj, {float(i), 0, 0}, 0.1f);
    EXPECT_EQ(tween::ActiveCount(), 50);
    engine.Advance(0.2f, 0.1f);
    EXPECT_EQ(tween::ActiveCount(), 0);
  }
  // Still 49 after three rounds: the order of application follows the order of creation even when
  // the tweens take over places left by earlier ones.
  EXPECT_EQ(obj->transform().localPosition().x, 49.0f);  // the newest governs
}

}  // namespace
}  // namespace slots
