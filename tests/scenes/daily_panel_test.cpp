// The daily panel in a machine scene: shown by the first machine scene of a run only and only
// while a prize is due, closed by its button or Escape, and Space does nothing on it. COLLECT
// pays the streak's day once, committed before it shows. (The streak itself: session_tests.)
#include <gtest/gtest.h>

#include "base/format.h"
#include "bonus/start_up_controller.h"
#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/settings.h"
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
  ASSERT_EQ(daily->daysRewards.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(daily->daysRewards[i]->GetComponent<Toggle>()->isOn(), i == 0) << "a first start marks DAY 1 only";
  }
  Key(slots::Key::Escape);
  EXPECT_FALSE(screens->dailyPanel->isShown());
  EXPECT_EQ(machine->money, money) << "closed without COLLECT: nothing paid";

  // The next machine scene of the same run: no greeting.
  Build("Game2");
  ASSERT_TRUE(MachineScreens::Instance && MachineScreens::Instance->dailyPanel);
  EXPECT_FALSE(MachineScreens::Instance->dailyPanel->isShown());
}

TEST_F(DailyPanelScene, CollectPaysTheDayOnceAndItIsShownOnlyOnceWritten) {
  MachineScreens::dailyPanelDue = true;
  Build("Game");
  Ref<Animator> panel = MachineScreens::Instance->dailyPanel;
  ASSERT_TRUE(panel && panel->isShown());
  ObjectRef collect = panel->gameObject().Find("Collect");
  ASSERT_TRUE(collect);
  const double money = machine->money;
  const double shown = machine->shownMoney;
  ASSERT_TRUE(collect->GetComponent<Button>()->Click());
  EXPECT_FALSE(panel->isShown());
  EXPECT_EQ(machine->money, money + 100000);
  EXPECT_EQ(Settings(DataPath("settings.json")).GetString("mm"), FormatShortest(money + 100000))
      << "committed before it shows";
  for (int i = 0; i < 300 && machine->shownMoney != shown + 100000; ++i) Step();
  EXPECT_EQ(machine->shownMoney, shown + 100000);
  EXPECT_EQ(machine->stats.credits["daily"], 100000);
  EXPECT_FALSE(machine->CollectDaily()) << "once a day";
  // HISTORY lists it as a row of its own, with no window of symbols.
  MachineScreens::Instance->OpenHistory();
  const ObjectRef rows = MachineScreens::Instance->historyRows;
  ASSERT_TRUE(rows && rows->childCount() == 1u);
  const Ref<Text> line = rows->GetChild(0)->GetComponentInChildren<Text>();
  ASSERT_TRUE(line);
  EXPECT_NE(line->text.find("  DAILY REWARD DAY 1  100,000"), std::string::npos) << line->text;

  // Nothing is due any more today: the next run's first machine does not open it.
  MachineScreens::dailyPanelDue = true;
  Build("Game2");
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
