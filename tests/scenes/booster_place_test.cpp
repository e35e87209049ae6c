// The booster's opening badge keeps to its place in the margin, also when a start takes up a
// booster cut off during its opening (no evaluation moves it there).
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "core/panel_children.h"
#include "paytable/pay_table.h"
#include "platform/animation.h"
#include "scenes/machine_fixture.h"

namespace slots {
namespace {

using test::MachineTest;

class BoosterPlace : public MachineTest {};

TEST_F(BoosterPlace, ABoosterTakenUpAtAStartOpensInTheMargin) {
  Build("Game", 9, [](Settings& s) { s.SetString("boosterTime", "120"); });
  Step();
  ObjectRef booster;
  for (const SettingBonus& b : machine->payTable->settingBonus) {
    if (b.tyleStyle == TyleStyle::Other && b.bonusObj) booster = b.bonusObj;
  }
  ASSERT_TRUE(booster);
  const ObjectRef opening = booster->GetChild(booster_child::kOpening);
  const ObjectRef countdown = booster->GetChild(booster_child::kCountdown);
  ASSERT_TRUE(opening->GetComponent<Animator>()->isShown()) << "the opening plays again";
  // Where the countdown follows it: the booster's one place, beside the reels.
  EXPECT_LT(glm::distance(opening->transform().position(), countdown->transform().position()), 0.5f);
}

}  // namespace
}  // namespace slots
