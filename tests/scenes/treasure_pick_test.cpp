// The treasure pick in a machine scene: opened by the fortune wheel's hand-back with the game
// decided in the spin's save, each chest committed as it opens, its own screen closing, the
// automatic play that waits for it, and a game cut off offered again at the next start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "bonus/bonus_controller.h"
#include "platform/data_dir.h"
#include "scenes/machine_fixture.h"

namespace slots {
namespace {

using test::MachineTest;
using Json = nlohmann::json;

using Grid = std::array<std::array<int, 3>, 5>;
constexpr Grid kNoWin = {{{1, 2, 3}, {4, 5, 4}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
constexpr int kBonus = 9;

Settings OnDisk() { return Settings(DataPath("settings.json")); }

class TreasurePick : public MachineTest {
 protected:
  void Show(const Grid& grid) {
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 3; ++r) Cell(c, r)->SetTileType(grid[static_cast<size_t>(c)][static_cast<size_t>(r)]);
    }
  }
  // A spin with three bonus symbols, its wheel spun and handed back.
  void PlayAWheel() {
    Grid g = kNoWin;
    g[0][0] = g[2][1] = g[4][2] = kBonus;
    Show(g);
    machine->FindMatch(0, 2);
    ASSERT_TRUE(OnDisk().HasKey("treasurePick"));  // decided in the spin's own save
    ASSERT_TRUE(OpenTreasureFromWheel());
    ASSERT_TRUE(machine->inTreasure);
  }
  std::vector<int32_t> Decided() const {
    return Json::parse(OnDisk().GetString("treasurePick", "{}"))["chests"].get<std::vector<int32_t>>();
  }
  Button& ChestButton(int i) {
    return *BonusController::Instance->itemBonus->parent()->GetChild(static_cast<size_t>(i))->GetComponent<Button>();
  }
};

TEST_F(TreasurePick, TheWheelOpensItAndEveryChestIsCommittedAsItOpens) {
  Build("Game", 9, [](Settings& s) { s.SetString("mm", "10000000"); });
  PlayAWheel();
  machine->isAuto = true;
  const std::vector<int32_t> chests = Decided();
  ASSERT_FALSE(chests.empty());
  Ref<BonusController> pick = BonusController::Instance;
  EXPECT_EQ(pick->count, 5);
  const int64_t spins = machine->totalSpin;
  double expected = machine->money;
  for (size_t i = 0; i < chests.size(); ++i) {
    ASSERT_TRUE(ChestButton(static_cast<int>(i)).Click());
    EXPECT_FALSE(ChestButton(static_cast<int>(i)).interactable);
    expected += chests[i];
    EXPECT_EQ(machine->money, expected);
    EXPECT_EQ(std::stod(OnDisk().GetString("mm", "")), expected);
    Advance(0.5f);
    EXPECT_EQ(machine->totalSpin, spins) << "automatic play waits while the chests are open";
  }
  EXPECT_FALSE(OnDisk().HasKey("treasurePick"));  // decided to its end: forgotten
  ASSERT_TRUE(StepUntil([&] { return !machine->inTreasure; }, 4.0f));
  double total = 0;
  for (int32_t v : chests) total += v;
  EXPECT_EQ(machine->winLabel->text, FormatNumber(total));
  EXPECT_EQ(machine->treasurePanel->GetComponent<Animator>()->lastTrigger(), "Hide");
  EXPECT_TRUE(StepUntil([&] { return machine->totalSpin != spins; }, 5.0f)) << "automatic play goes on";
}

TEST_F(TreasurePick, AGameCutOffIsOfferedAgainWithTheChestsLeft) {
  Build("Game", 9, [](Settings& s) { s.SetString("mm", "10000000"); });
  PlayAWheel();
  const std::vector<int32_t> chests = Decided();
  const double before = machine->money;
  ASSERT_TRUE(ChestButton(0).Click());
  std::string stored = Settings::Store().GetString("treasurePick", "");
  if (chests.size() == 1) {
    EXPECT_TRUE(stored.empty());  // the first chest was empty: nothing left to offer
    return;
  }
  EXPECT_EQ(Json::parse(stored)["opened"], 1);
  Build("Game", 9, [&](Settings& s) { s.SetString("treasurePick", stored); });
  EXPECT_EQ(machine->money, before + chests[0]);  // the opened chest stays paid, once
  Step();
  ASSERT_TRUE(machine->butTreasure->GetComponent<Button>()->Click());
  ASSERT_TRUE(machine->inTreasure);
  Ref<BonusController> pick = BonusController::Instance;
  EXPECT_EQ(pick->decided, std::vector<int32_t>(chests.begin() + 1, chests.end()));
  ASSERT_TRUE(ChestButton(3).Click());
  EXPECT_EQ(machine->money, before + chests[0] + chests[1]);
}

TEST_F(TreasurePick, AnEmptyChestEndsTheGameAndLaterTapsPayNothing) {
  Build("Game", 9, [](Settings& s) {
    s.SetString("mm", "10000000");
    s.SetString("treasurePick",
                Json{{"machine", test::SceneData("Game").gameID}, {"chests", {70000, 0}}, {"opened", 0}}.dump());
  });
  Step();
  ASSERT_TRUE(machine->butTreasure->GetComponent<Button>()->Click());
  ASSERT_TRUE(machine->inTreasure);
  const double before = machine->money;
  ASSERT_TRUE(ChestButton(2).Click());
  ASSERT_TRUE(ChestButton(0).Click());  // empty
  EXPECT_EQ(BonusController::Instance->count, -1);
  ChestButton(4).Click();  // still enabled, pays nothing
  EXPECT_EQ(machine->money, before + 70000);
  EXPECT_FALSE(OnDisk().HasKey("treasurePick"));
  Advance(2.9f);
  EXPECT_TRUE(machine->inTreasure);
  ASSERT_TRUE(StepUntil([&] { return !machine->inTreasure; }, 0.5f));
  EXPECT_EQ(machine->winLabel->text, FormatNumber(70000));  // the total, three seconds after the empty chest
}

// The screen's way out between chests: closing keeps the game offered by the CHEST button, pays
// nothing more, and the game comes back with the chests it opened shown open and counted in the
// total; the balance stays in sight while the screen is up.
TEST_F(TreasurePick, ClosedBetweenChestsItStaysOfferedAndPaysNothingMore) {
  Build("Game", 9, [](Settings& s) {
    s.SetString("mm", "10000000");
    s.SetString("treasurePick",
                Json{{"machine", test::SceneData("Game").gameID}, {"chests", {70000, 30000, 0}}, {"opened", 0}}.dump());
  });
  Step();
  ASSERT_TRUE(machine->butTreasure->GetComponent<Button>()->Click());
  ASSERT_TRUE(machine->inTreasure);
  const double before = machine->money;
  Ref<BonusController> pick = BonusController::Instance;

  // Nothing the screen draws lies over the balance.
  const auto box = [](const GameObject& o) {
    const glm::vec2 at(o.transform().position());
    const glm::vec2 half = o.GetComponent<RectTransform>()->sizeDelta() * 0.5f;
    return glm::vec4(at - half, at + half);
  };
  const glm::vec4 balance = box(*machine->moneyLabel->object());
  for (const Ref<Image>& image : machine->treasurePanel->GetComponentsInChildren<Image>()) {
    if (image->color.a <= 0.0f) continue;
    const glm::vec4 b = box(*image->object());
    const bool over = b.x < balance.z && balance.x < b.z && b.y < balance.w && balance.y < b.w;
    EXPECT_FALSE(over) << image->object()->name() << " covers the balance";
  }

  const ObjectRef close = machine->treasurePanel->Find("Close");
  ASSERT_TRUE(ChestButton(2).Click());
  Step();
  ASSERT_TRUE(close->activeInHierarchy());
  ASSERT_TRUE(close->GetComponent<Button>()->Click());
  EXPECT_FALSE(machine->inTreasure);
  Advance(BonusController::kCloseDelay + 1.0f);
  EXPECT_EQ(machine->money, before + 70000);
  EXPECT_EQ(std::stod(OnDisk().GetString("mm", "")), before + 70000);
  EXPECT_EQ(Json::parse(OnDisk().GetString("treasurePick", "{}"))["opened"], 1);
  ASSERT_TRUE(machine->butTreasure->activeSelf()) << "the rest of the game stays offered";

  ASSERT_TRUE(machine->butTreasure->GetComponent<Button>()->Click());
  ASSERT_TRUE(machine->inTreasure);
  EXPECT_EQ(pick->count, 4);
  EXPECT_FALSE(ChestButton(0).interactable);  // the chest opened before: open, its credit shown
  EXPECT_TRUE(ChestButton(0).object()->GetChild(1)->activeSelf());
  EXPECT_EQ(ChestButton(0).object()->GetChild(1)->GetChild(0)->GetComponent<Text>()->text, "70000");
  ASSERT_TRUE(ChestButton(4).Click());
  ASSERT_TRUE(ChestButton(1).Click());  // empty
  Step();
  EXPECT_FALSE(close->activeInHierarchy());  // decided: the game closes by itself
  close->GetComponent<Button>()->Click();
  EXPECT_TRUE(machine->inTreasure);
  ASSERT_TRUE(StepUntil([&] { return !machine->inTreasure; }, BonusController::kCloseDelay + 0.5f));
  EXPECT_EQ(machine->money, before + 100000);
  EXPECT_EQ(machine->winLabel->text, FormatNumber(100000));  // the whole game's total
  EXPECT_FALSE(OnDisk().HasKey("treasurePick"));
  Step();
  EXPECT_FALSE(machine->butTreasure->activeSelf());
}

// A wheel that opens while a pick still waits for its CHEST queues its game behind it: both
// are offered in turn and both pay. A pick of another machine does not hold this one's back.
// (What is stored and paid, and that the other machine's pick waits, is the session's:
// session_test.)
TEST_F(TreasurePick, APickNotYetPlayedIsNeverWrittenOver) {
  const std::string id = test::SceneData("Game").gameID;
  const Json waiting{{"machine", id}, {"chests", {70000, 0}}, {"opened", 0}};
  Build("Game", 9, [&](Settings& s) {
    s.SetString("mm", "10000000");
    s.SetString("treasurePick",
                Json{{"machine", "elsewhere"}, {"chests", {40000, 0}}, {"opened", 0}, {"queued", {waiting}}}.dump());
  });
  Step();
  ASSERT_TRUE(machine->butTreasure->activeSelf()) << "the queued pick of this machine is offered";
  PlayAWheel();  // a third game, queued behind both; the first of this machine opens
  const Json stored = Json::parse(OnDisk().GetString("treasurePick", "{}"));
  ASSERT_EQ(stored["queued"].size(), 2u);
  const std::vector<int32_t> third = stored["queued"][1]["chests"].get<std::vector<int32_t>>();

  double expected = machine->money;
  for (const std::vector<int32_t>& game : {std::vector<int32_t>{70000, 0}, third}) {
    ASSERT_TRUE(machine->inTreasure);
    for (size_t i = 0; i < game.size(); ++i) {
      ASSERT_TRUE(ChestButton(static_cast<int>(i)).Click());
      expected += game[i];
    }
    ASSERT_TRUE(StepUntil([&] { return !machine->inTreasure; }, 4.0f));
    if (game == third) break;
    ASSERT_TRUE(StepUntil([&] { return machine->butTreasure->activeSelf(); }, 4.0f)) << "the next one is offered";
    ASSERT_TRUE(machine->butTreasure->GetComponent<Button>()->Click());
  }
  EXPECT_EQ(machine->money, expected);
  Step();
  EXPECT_FALSE(machine->butTreasure->activeSelf()) << "the other machine's pick is not offered here";
}

TEST_F(TreasurePick, DamagedRecordsAreIgnored) {
  const std::string id = test::SceneData("Game").gameID;
  for (const std::string& text :
       {std::string("not json"), R"({"machine":")" + id + R"(","chests":[-5]})",
        std::string(R"({"machine":"elsewhere","chests":[1000]})"), R"({"machine":")" + id + R"(","chests":"many"})"}) {
    SCOPED_TRACE(text);
    Build("Game", 9, [&](Settings& s) { s.SetString("treasurePick", text); });
    Step();
    EXPECT_FALSE(machine->butTreasure->activeSelf());
  }
}

}  // namespace
}  // namespace slots
