// The coin wheel in the machine scene: reached by the machine's COINS button, on top of the
// screens (Space presses its SPIN, Escape closes it between spins, input goes only to it), and
// automatic play waits while it is open and goes on once it closes. Its coins are not the
// machine's credits.
#include <gtest/gtest.h>

#include "bonus/fortune_wheel.h"
#include "platform/widgets.h"
#include "scenes/machine_fixture.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"

namespace slots {
namespace {

class CoinWheelScreen : public test::MachineTest {
 protected:
  Ref<Animator> Panel() const { return MachineScreens::Instance->coinWheelPanel; }
  bool ClickCoins() {
    const ObjectRef button = machine->mainGame->Find("CoinWheel");
    return button && button->GetComponent<Button>()->Click();
  }
};

TEST_F(CoinWheelScreen, OpensFromTheMachineTakesTheKeysAndCloses) {
  Build("Game", 3);
  const Ref<FortuneWheel> coins = FortuneWheel::Instance();
  ASSERT_TRUE(coins && Panel());
  EXPECT_FALSE(Panel()->isShown());
  ASSERT_TRUE(ClickCoins());
  EXPECT_TRUE(Panel()->isShown());
  EXPECT_TRUE(MachineScreens::Instance->Covered()) << "the reels take no input under it";
  EXPECT_FALSE(MachineIdle());
  EXPECT_EQ(MainButtonObject(), coins->spinButton->object()) << "Space presses the coin wheel's SPIN";

  const double money = machine->money;
  coins->random = Random::Scripted({4});  // 500
  ASSERT_TRUE(coins->spinButton->Click());
  EXPECT_FALSE(MainButtonObject()) << "nothing for Space while it turns";
  Press(Key::Escape);
  EXPECT_TRUE(Panel()->isShown()) << "a spin in play ends with its prize first";
  ASSERT_TRUE(StepUntil([&] { return !coins->spinning; }, 20.0f));
  EXPECT_EQ(coins->Coins(), 3000 - 300 + 500);
  EXPECT_EQ(coins->resultText->text, "+500 COINS") << "the stop shows its result";
  EXPECT_EQ(machine->money, money) << "coins are not credits";

  Press(Key::Escape);
  EXPECT_FALSE(Panel()->isShown());
  EXPECT_EQ(MainButtonObject(), machine->butSpin);
  EXPECT_TRUE(StepUntil([&] { return !MachineScreens::Instance->Covered(); }, 1.0f));
}

TEST_F(CoinWheelScreen, AutomaticPlayWaitsWhileItIsOpen) {
  Build("Game", 3);
  machine->ToggleAuto();
  ASSERT_TRUE(StepUntil([&] { return machine->stats.evaluations >= 1; }, 30.0f));
  ASSERT_TRUE(ClickCoins());
  // The spin on show finishes; no new one starts under the screen.
  Advance(2.0f);
  const int64_t decided = machine->stats.evaluations;
  Advance(15.0f);
  EXPECT_EQ(machine->stats.evaluations, decided) << "no spin while the coin wheel is open";
  EXPECT_TRUE(machine->isAuto);
  Press(Key::Escape);
  EXPECT_TRUE(StepUntil([&] { return machine->stats.evaluations > decided; }, 30.0f)) << "auto play goes on";
  machine->ToggleAuto();
}

}  // namespace
}  // namespace slots
