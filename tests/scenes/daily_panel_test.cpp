// The daily panel in a machine scene: shown by the first machine scene of a run only, closed
// by its button or Escape, and Space does nothing on it.
#include <gtest/gtest.h>

#include "bonus/start_up_controller.h"
#include "platform/engine.h"
#include "scenes/machine_fixture.h"
#include "scenes/machine_screens.h"

namespace slots::test {
namespace {

class DailyPanelScene : public MachineTest {
 protected:
  void Key(slots::Key key) {
    Input::PressKey(key);
    Step();
    Input::ReleaseKey(key);
    Step();
  }
  void TearDown() override { MachineScreens::dailyPanelDue = false; }
};

TEST_F(DailyPanelScene, TheFirstMachineOfARunGreetsOnceAndEscapeClosesIt) {
  MachineScreens::dailyPanelDue = true;
  Build("Game");
  Ref<MachineScreens> screens = MachineScreens::Instance;
  ASSERT_TRUE(screens && screens->dailyPanel);
  EXPECT_TRUE(screens->dailyPanel->isShown());
  EXPECT_TRUE(screens->Covered());
  EXPECT_FALSE(screens->MainButton()) << "Space presses nothing on the daily panel";
  const double money = machine->money;
  const int32_t spins = machine->totalSpin;
  Key(slots::Key::Space);
  EXPECT_TRUE(screens->dailyPanel->isShown());
  EXPECT_EQ(machine->totalSpin, spins) << "Space does not spin under the panel";
  Ref<StartUpController> daily = StartUpController::Instance;
  ASSERT_TRUE(daily);
  ASSERT_GE(daily->daysRewards.size(), 3u);
  EXPECT_TRUE(daily->daysRewards[2]->GetComponent<Toggle>()->isOn());
  Key(slots::Key::Escape);
  EXPECT_FALSE(screens->dailyPanel->isShown());
  EXPECT_EQ(machine->money, money) << "the panel credits nothing";

  // The next machine scene of the same run: no greeting.
  Build("Game2");
  ASSERT_TRUE(MachineScreens::Instance && MachineScreens::Instance->dailyPanel);
  EXPECT_FALSE(MachineScreens::Instance->dailyPanel->isShown());
}

TEST_F(DailyPanelScene, ItsCloseButtonHidesIt) {
  MachineScreens::dailyPanelDue = true;
  Build("Game3");
  Ref<Animator> panel = MachineScreens::Instance->dailyPanel;
  ASSERT_TRUE(panel && panel->isShown());
  ObjectRef close = panel->gameObject().Find("Close");
  ASSERT_TRUE(close);
  ASSERT_TRUE(close->GetComponent<Button>()->Click());
  EXPECT_FALSE(panel->isShown());
}

}  // namespace
}  // namespace slots::test
