/*
 * Fires triggers at one animator and reads back its state, history and waiting triggers. A trigger
 * on an enabled, active animator takes effect at once and is logged with the game time; otherwise
 * it waits and is applied on enabling. Play skips that queue and sets the state directly.
 */
#include "platform/animation.h"

#include <gtest/gtest.h>

#include "platform/engine.h"

namespace slots {
namespace {

class AnimatorTest : public ::testing::Test {
 protected:
  Engine engine;
  ObjectRef panel = GameObject::Create("panel");
  Ref<Animator> anim = panel->AddComponent<Animator>();
};

TEST_F(AnimatorTest, ShowAndHideTriggersSetTheState) {
  struct Case {
    const char* trigger;
    std::string_view state;
  };
  const Case cases[] = {{"Show", Animator::kShown},
                        {"Close", Animator::kHidden},
                        {"Open", Animator::kShown},
                        {"Spin", Animator::kShown},
                        {"Hide", Animator::kHidden}};
  for (const Case& c : cases) {
    anim->SetTrigger(c.trigger);
    EXPECT_EQ(anim->state(), c.state) << c.trigger;
    EXPECT_EQ(anim->lastTrigger(), c.trigger);
  }
  EXPECT_EQ(anim->history().size(), 5u);
  EXPECT_TRUE(anim->pendingTriggers().empty());
}

TEST_F(AnimatorTest, HistoryRecordsGameTime) {
  anim->initialState = "hidden";
  EXPECT_FALSE(anim->isShown());
  // Four steps of 0.25 bring game time to 1.0, the moment both entries below must carry.
  engine.Advance(1.0f, 0.25f);
  anim->SetTrigger("Open");
  anim->ResetTrigger("Open");  // replaying an animation: reset, then fire again
  anim->SetTrigger("Open");
  // The reset adds no entry and removes none, so both firings count.
  ASSERT_EQ(anim->history().size(), 2u);
  EXPECT_DOUBLE_EQ(anim->history()[0].time, 1.0);
  EXPECT_EQ(anim->TriggerCount("Open"), 2);
  EXPECT_TRUE(anim->isShown());
  // This is the time at which the state was set, not how long it has lasted, which would be 0
  // here.
  EXPECT_DOUBLE_EQ(anim->stateTime(), 1.0);
}

TEST_F(AnimatorTest, TriggersWhileDisabledWaitAndApplyInOrderOnEnable) {
  anim->SetEnabled(false);
  anim->SetTrigger("Show");
  anim->SetTrigger("Spin");
  // The repeat is dropped and the first keeps its place; moving it to the back would make Show the
  // last trigger applied instead of Spin.
  anim->SetTrigger("Show");  // once per name
  anim->SetTrigger("Hide");
  anim->ResetTrigger("Hide");
  EXPECT_EQ(anim->pendingTriggers(), (std::vector<std::string>{"Show", "Spin"}));
  EXPECT_TRUE(anim->history().empty());
  EXPECT_EQ(anim->state(), "");

  anim->SetEnabled(true);
  EXPECT_TRUE(anim->pendingTriggers().empty());
  EXPECT_EQ(anim->lastTrigger(), "Spin");
  EXPECT_TRUE(anim->isShown());

  panel->SetActive(false);  // an inactive object holds triggers the same way
  anim->SetTrigger("Close");
  EXPECT_TRUE(anim->IsPending("Close"));
  panel->SetActive(true);
  EXPECT_EQ(anim->state(), Animator::kHidden);
}

TEST_F(AnimatorTest, PlaySetsTheStateEvenWhileDisabled) {
  anim->SetEnabled(false);
  anim->Play("CoinDrop");
  EXPECT_EQ(anim->state(), "CoinDrop");
  ASSERT_EQ(anim->history().size(), 1u);
  EXPECT_TRUE(anim->history()[0].play);
  // Play enters the history with its play flag set, but does not count as a trigger of that name.
  EXPECT_EQ(anim->TriggerCount("CoinDrop"), 0);
}

TEST_F(AnimatorTest, CopyKeepsStateButNotHistory) {
  anim->SetTrigger("Show");
  ObjectRef copy = Instantiate(panel);
  Ref<Animator> c = copy->GetComponent<Animator>();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->isShown());
  // The copy begins with an empty log, so its counts cover only what happens to it afterwards.
  EXPECT_TRUE(c->history().empty());
}

}  // namespace
}  // namespace slots
