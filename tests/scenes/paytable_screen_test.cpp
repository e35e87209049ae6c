// The information pages in a real machine scene: the INFO button, paging by buttons, keys and
// swipes, Escape, Space doing nothing, automatic play waiting while they are open, the pays in
// credits at the line bet, and payline diagrams drawn the way up the reels show them.
#include <gtest/gtest.h>

#include "paytable/pay_items.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "scenes/machine_fixture.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"

namespace slots {
namespace {

class PaytableScreen : public test::MachineTest {
 protected:
  void Swipe(float fromX, float toX) {
    Input::SetMousePosition({fromX, 240});
    Input::SetMouseButton(0, true);
    Step();
    Input::SetMousePosition({toX, 240});
    Step();
    Input::SetMouseButton(0, false);
    Step();
  }
  PaytablePages& Pages() { return *MachineScreens::Instance->paytable; }
  void OpenByButton() {
    const ObjectRef info = engine().scene().FindObject("MainGame/Info");
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->GetComponent<Button>()->Click());
    Step();
  }
  // The built pay rows that show.
  std::vector<Ref<ItemPay>> PayRows() {
    std::vector<Ref<ItemPay>> rows;
    for (const ObjectRef& row : machine->payTable->itemPay->parent()->children()) {
      if (row != machine->payTable->itemPay && row->activeSelf()) rows.push_back(row->GetComponent<ItemPay>());
    }
    return rows;
  }
};

// On every machine the pay rows fit the panel between the caption and the page buttons, one
// beside the other, with room for a symbol's four pays (Star Voyage has nine paying symbols:
// five rows).
TEST_F(PaytableScreen, ThePayRowsOfEveryMachineKeepClearOfTheCaptionAndTheButtons) {
  for (const char* scene : {"Game", "Game2", "Game3"}) {
    SCOPED_TRACE(scene);
    Build(scene, 3);
    OpenByButton();
    Step();
    const ObjectRef panel = Pages().object();
    const test::Box inside = test::BoxOf(panel, 16.0f);
    const std::vector<Ref<ItemPay>> rows = PayRows();
    ASSERT_GE(rows.size(), 8u);
    for (size_t i = 0; i < rows.size(); ++i) {
      const test::Box row = test::BoxOf(rows[i]->object());
      EXPECT_TRUE(inside.Holds(row)) << i;
      for (const char* other : {"PaysPage/BetCaption", "Previous", "Next", "Close"})
        EXPECT_FALSE(row.Meets(test::BoxOf(panel->Find(other)))) << i << " meets " << other;
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(row.Meets(test::BoxOf(rows[j]->object()))) << i << " meets " << j;
      // Four lines of figures (2: to 5:) in the row's height.
      EXPECT_GE(row.hi.y - row.lo.y, 4.5f * static_cast<float>(rows[i]->label->fontSize)) << i;
    }
  }
}

TEST_F(PaytableScreen, InfoOpensThePagesWhichPageByKeysButtonsAndSwipesAndEscapeCloses) {
  Build("Game", 3);
  OpenByButton();
  PaytablePages& pages = Pages();
  ASSERT_TRUE(pages.isOpen());
  EXPECT_TRUE(machine->inPaytable);
  EXPECT_EQ(pages.page(), 0);
  EXPECT_EQ(pages.title->text, "PAYS   1/4");
  EXPECT_FALSE(MainButtonObject()) << "Space does nothing over the pages";
  EXPECT_TRUE(MachineScreens::Instance->Covered());

  Press(Key::Right);
  EXPECT_EQ(pages.page(), 1);
  EXPECT_TRUE(pages.pages[1]->activeSelf());
  EXPECT_FALSE(pages.pages[0]->activeSelf());
  Press(Key::Left);
  Press(Key::Left);
  EXPECT_EQ(pages.page(), 3) << "paging wraps";
  ASSERT_TRUE(pages.object()->Find("Next")->GetComponent<Button>()->Click());
  EXPECT_EQ(pages.page(), 0);
  Swipe(500, 350);
  EXPECT_EQ(pages.page(), 1) << "a swipe to the left turns to the next page";
  Swipe(300, 520);
  EXPECT_EQ(pages.page(), 0);
  Swipe(400, 380);
  EXPECT_EQ(pages.page(), 0) << "a click is no swipe";

  Press(Key::Escape);
  EXPECT_FALSE(pages.isOpen());
  EXPECT_FALSE(machine->inPaytable);
  EXPECT_EQ(engine().scene().name(), "Game") << "Escape closed the pages, not the machine";
  Press(Key::Right);
  EXPECT_EQ(pages.page(), 0) << "arrows page only while the pages are on top";

  OpenByButton();
  ASSERT_TRUE(pages.object()->Find("Close")->GetComponent<Button>()->Click());
  EXPECT_FALSE(pages.isOpen());
  EXPECT_FALSE(machine->inPaytable);
}

TEST_F(PaytableScreen, AutomaticPlayWaitsWhileThePagesAreOpenAndGoesOnWhenTheyClose) {
  Build("Game", 5);
  SlotMachine& m = *machine;
  m.ToggleAuto();
  ASSERT_TRUE(m.isAuto);
  ASSERT_TRUE(StepUntil(
      [&] {
        SpinOpenWheel();
        return m.totalSpin >= 2;
      },
      60));
  Pages().Open(2);
  m.DoSpin();
  m.Spin();
  // The spin on the reels finishes; no other starts.
  Advance(12);
  const int32_t spins = m.totalSpin;
  for (int i = 0; i < 30 * 60; ++i) {
    SpinOpenWheel();
    Step();
  }
  EXPECT_EQ(m.totalSpin, spins) << "no spin under the pages";
  EXPECT_TRUE(m.isAuto);
  Pages().Close();
  EXPECT_TRUE(StepUntil(
      [&] {
        SpinOpenWheel();
        return m.totalSpin > spins + 1;
      },
      60))
      << "auto-play goes on";
}

TEST_F(PaytableScreen, PaysShowInCreditsAtTheLineBetAndFollowIt) {
  Build("Game", 3);
  SlotMachine& m = *machine;
  Pages().Open(0);
  Step();
  const auto rows = PayRows();
  ASSERT_EQ(rows.size(), 8u) << "the star and the clover pay nothing on a line";
  // The cherry: 5, 30, 75, 180 times the line bet.
  EXPECT_EQ(rows[0]->value->text, "5\n30\n75\n180\n");
  EXPECT_EQ(rows[0]->credits->text, "250,000\n1,500,000\n3,750,000\n9,000,000\n");
  EXPECT_NE(Pages().betCaption->text.find("50,000"), std::string::npos);
  Pages().Close();
  m.PlusBet();
  Pages().Open(0);
  EXPECT_EQ(rows[0]->credits->text, "500,000\n3,000,000\n7,500,000\n18,000,000\n");
  m.PlusBet();  // a bet changed while they show
  Step();
  EXPECT_EQ(rows[0]->credits->text, "1,000,000\n6,000,000\n15,000,000\n36,000,000\n");
}

// A diagram's lit dot for a row sits on the same side as that row of the reels on screen.
TEST_F(PaytableScreen, PaylineDiagramsAreTheWayUpTheReelsAre) {
  Build("Game", 3);
  Pages().Open(3);
  Step();
  const Ref<Camera> camera = engine().scene().FindObject("Main Camera")->GetComponent<Camera>();
  const float row0 = camera->WorldToScreen(Cell(0, 0)->transform().position()).y;
  const float row2 = camera->WorldToScreen(Cell(0, 2)->transform().position()).y;
  ASSERT_NE(row0, row2);
  std::vector<Ref<ItemLine>> lines;
  for (const ObjectRef& row : machine->payTable->itemLine->parent()->children()) {
    if (row != machine->payTable->itemLine) lines.push_back(row->GetComponent<ItemLine>());
  }
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1]->number->text, "LINE 2");
  std::vector<ObjectRef> dots;
  for (const ObjectRef& d : lines[1]->pointLine->parent()->children()) {
    if (d != lines[1]->pointLine) dots.push_back(d);
  }
  ASSERT_EQ(dots.size(), 15u);
  const float dot0 = dots[0]->transform().localPosition().y;   // row 0, column 0: lit on payline 2
  const float dot2 = dots[10]->transform().localPosition().y;  // row 2, column 0
  EXPECT_EQ(dots[0]->GetComponent<Image>()->color, lines[1]->colorEnable);
  EXPECT_EQ(dot0 < dot2, row0 < row2) << "row 0 is drawn where the reels show row 0";
}

}  // namespace
}  // namespace slots
