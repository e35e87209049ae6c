// The bonus games' saves on the store's writer thread: a risk deal's card face, a collect's
// credit and a treasure chest's content show only once their save is in the file (the frame
// never waits for it), a failed bonus save stops play as a failed spin save does and the deal
// shows once a retry has written it, a deal and its collect reach the file in order, the coin
// wheel comes to its stop only once its press is in the file, and the free top-up's credits
// count up only once they are.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "bonus/bonus_controller.h"
#include "bonus/fortune_wheel.h"
#include "bonus/poker_controller.h"
#include "platform/data_dir.h"
#include "rules/top_up.h"
#include "scenes/machine_fixture.h"
#include "scenes/machine_screens.h"
#include "support/file_door.h"

namespace slots {
namespace {

using test::FileDoor;
using Json = nlohmann::json;

using Grid = std::array<std::array<int, 3>, 5>;  // [column][row]
constexpr Grid kNoWin = {{{1, 2, 3}, {4, 5, 4}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
constexpr int kBonus = 9;

// What each written state held of the balance and the open risk game, in writing order.
struct WrittenStates {
  std::mutex mutex;
  std::vector<std::pair<std::string, bool>> states;  // "mm", "riskGame" present
};

class BonusBackgroundSave : public test::MachineTest {
 protected:
  void BuildWithDoor(uint64_t seed) {
    Build("Game", seed, [&](Settings& s) {
      s.SetString("mm", "10000000");
      Settings::FileWriter inner = FileDoor::Writer(door);
      std::shared_ptr<WrittenStates> log = written;
      s.SetFileWriter([inner, log](const std::filesystem::path& file, std::string_view bytes, std::string* error) {
        if (!inner(file, bytes, error)) return false;
        const Json doc = Json::parse(bytes, nullptr, false);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->states.emplace_back(doc.value("mm", std::string()), doc.contains("riskGame"));
        return true;
      });
      s.WriteInBackground();
    });
  }
  void Show(const Grid& grid) {
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 3; ++r) Cell(c, r)->SetTileType(grid[static_cast<size_t>(c)][static_cast<size_t>(r)]);
    }
  }
  // The shown grid evaluated as a spin, its save written.
  void PlayGrid(const Grid& grid) {
    Show(grid);
    machine->FindMatch(0, 2);
    ASSERT_TRUE(Settings::Store().WaitForWrites());
    Step();
  }
  void OpenRisk() {
    Grid g = kNoWin;
    g[0][1] = g[1][1] = 0;  // two cherries on payline 0
    PlayGrid(g);
    ASSERT_GT(machine->lastWin, 0);
    ASSERT_TRUE(StepUntil([&] { return machine->butRisk->activeInHierarchy(); }, 1.0f));
    ASSERT_TRUE(machine->butRisk->GetComponent<Button>()->Click());
    ASSERT_TRUE(machine->inRisk);
    poker = machine->payTable->settingBonus[0].bonusObj->GetComponent<PokerController>();
    ASSERT_TRUE(poker);
  }
  // Bets on the colour red with a heart to come: a win that doubles the pending amount.
  void BetRedOnAHeart() {
    int32_t heart = -1;
    for (size_t i = 0; i < poker->pokers.size() && heart < 0; ++i) {
      if (poker->pokers[i].pokerType == PokerType::Hearts) heart = static_cast<int32_t>(i);
    }
    Random::Game().Script({static_cast<double>(heart)});
    ASSERT_TRUE(poker->object()->Find("Bets/red")->GetComponent<Button>()->Click());
  }
  bool CardFaceDown() const {
    return poker->curP && poker->curP->GetComponent<ItemPoker>()->image->sprite.name() == poker->faceDown.name();
  }
  // Lets the writer through and steps until `done`.
  void OpenDoorUntil(const std::function<bool()>& done) {
    door->Open();
    ASSERT_TRUE(Settings::Store().WaitForWrites());  // the writer runs on its own clock
    ASSERT_TRUE(StepUntil(done, 10.0f));
  }
  std::vector<std::pair<std::string, bool>> Written() {
    std::lock_guard<std::mutex> lock(written->mutex);
    return written->states;
  }

  std::shared_ptr<FileDoor> door = std::make_shared<FileDoor>();
  std::shared_ptr<WrittenStates> written = std::make_shared<WrittenStates>();
  Ref<PokerController> poker;
};

TEST_F(BonusBackgroundSave, ARiskDealAndItsCollectShowOnlyOnceWrittenAndReachTheFileInOrder) {
  BuildWithDoor(5);
  OpenRisk();
  const double w = machine->lastWin;
  const double balance = machine->money;
  const double shown = machine->shownMoney;

  door->Hold();
  BetRedOnAHeart();
  Advance(4.0f);  // far past the card's turn
  EXPECT_TRUE(poker->dealing());
  EXPECT_TRUE(CardFaceDown()) << "the card showed before its deal was in the file";
  EXPECT_FALSE(poker->collect->interactable);
  OpenDoorUntil([&] { return !poker->dealing(); });
  EXPECT_FALSE(CardFaceDown());
  EXPECT_EQ(poker->lastWin, 2 * w);

  door->Hold();
  ASSERT_TRUE(poker->collect->Click());
  EXPECT_EQ(machine->money, balance + 2 * w);  // credited at the press
  EXPECT_FALSE(poker->collect->Click()) << "a second collect while the first waits";
  Advance(2.0f);
  EXPECT_TRUE(machine->inRisk) << "the collect closed the game before it was in the file";
  EXPECT_EQ(machine->shownMoney, shown);
  OpenDoorUntil([&] { return !machine->inRisk; });
  EXPECT_EQ(machine->shownMoney, shown + 2 * w);
  EXPECT_EQ(machine->halted(), "");

  const std::vector<std::pair<std::string, bool>> states = Written();
  ASSERT_GE(states.size(), 3u);
  const std::vector<std::pair<std::string, bool>> tail(states.end() - 2, states.end());
  EXPECT_EQ(tail, (std::vector<std::pair<std::string, bool>>{{FormatShortest(balance), true},
                                                             {FormatShortest(balance + 2 * w), false}}));
}

TEST_F(BonusBackgroundSave, AFailedDealSaveStopsPlayLikeAFailedSpinSaveAndShowsOnceRetried) {
  BuildWithDoor(5);
  OpenRisk();
  door->Fail(true);
  testing::internal::CaptureStderr();
  BetRedOnAHeart();
  EXPECT_FALSE(Settings::Store().WaitForWrites());
  ASSERT_TRUE(StepUntil([&] { return !machine->halted().empty(); }, 0.1f));
  Advance(3.0f);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(machine->halted(), "YOUR GAME COULD NOT BE SAVED. PLAY STOPS UNTIL IT CAN BE.");
  EXPECT_EQ(machine->noticeLabel->text, machine->halted());
  EXPECT_TRUE(CardFaceDown()) << "a deal that is not in the file showed";

  door->Fail(false);
  Advance(SlotMachine::kSaveRetrySeconds);
  EXPECT_EQ(machine->halted(), "");
  ASSERT_TRUE(StepUntil([&] { return !poker->dealing(); }, 5.0f));
  EXPECT_FALSE(CardFaceDown());
  EXPECT_TRUE(Settings(DataPath("settings.json")).HasKey("riskGame"));
}

TEST_F(BonusBackgroundSave, AChestShowsWhatItHoldsOnlyOnceItsCreditIsWritten) {
  BuildWithDoor(9);
  Grid g = kNoWin;
  g[0][0] = g[2][1] = g[4][2] = kBonus;
  PlayGrid(g);
  ASSERT_TRUE(OpenTreasureFromWheel());
  Ref<BonusController> pick = BonusController::Instance;
  ASSERT_TRUE(pick->playing());
  const ObjectRef chests = pick->itemBonus->parent();
  const ObjectRef chest = chests->GetChild(0);
  const double shown = machine->shownMoney;
  const double balance = machine->money;

  door->Hold();
  ASSERT_TRUE(chest->GetComponent<Button>()->Click());
  const double credit = machine->money - balance;
  ASSERT_GT(credit, 0);
  EXPECT_FALSE(pick->playing());
  chests->GetChild(1)->GetComponent<Button>()->Click();
  Advance(2.0f);
  EXPECT_EQ(pick->opened(), 1) << "another chest opened while the first waits";
  EXPECT_TRUE(chest->GetChild(0)->activeSelf());
  EXPECT_FALSE(chest->GetChild(1)->activeSelf()) << "the chest opened before its credit was in the file";
  EXPECT_EQ(machine->shownMoney, shown);

  OpenDoorUntil([&] { return chest->GetChild(1)->activeSelf(); });
  EXPECT_FALSE(chest->GetChild(0)->activeSelf());
  Step();
  EXPECT_EQ(machine->shownMoney, shown + credit);
  EXPECT_EQ(pick->playing(), pick->count > 0);
}

TEST_F(BonusBackgroundSave, TheCoinWheelStopsOnlyOnceItsPressIsWrittenAndAFailedOneStopsPlay) {
  BuildWithDoor(3);
  const Ref<FortuneWheel> coins = FortuneWheel::Instance();
  ASSERT_TRUE(coins);
  ASSERT_TRUE(machine->mainGame->Find("CoinWheel")->GetComponent<Button>()->Click());
  ASSERT_TRUE(MachineScreens::Instance->coinWheelPanel->isShown());

  door->Hold();
  coins->random = Random::Scripted({4});  // 500
  ASSERT_TRUE(coins->spinButton->Click());
  Advance(20.0f);  // far past the turn's end
  EXPECT_TRUE(coins->spinning) << "the wheel stopped on its prize before the press was in the file";
  EXPECT_EQ(coins->Coins(), 3000 - 300);
  OpenDoorUntil([&] { return !coins->spinning; });
  EXPECT_EQ(coins->Coins(), 3000 - 300 + 500);

  door->Fail(true);
  testing::internal::CaptureStderr();
  coins->random = Random::Scripted({4});
  ASSERT_TRUE(coins->spinButton->Click());
  Advance(20.0f);
  EXPECT_TRUE(coins->spinning);
  EXPECT_EQ(machine->halted(), "YOUR GAME COULD NOT BE SAVED. PLAY STOPS UNTIL IT CAN BE.");
  door->Fail(false);
  // The retry is handed over on the game's clock and written on the writer's own: each step
  // looks only once what was handed over is settled.
  ASSERT_TRUE(StepUntil(
      [&] {
        Settings::Store().WaitForWrites();
        return !coins->spinning && machine->halted().empty();
      },
      FortuneWheel::kSaveRetrySeconds + 1.0f));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("coin wheel: the coins could not be saved"), std::string::npos) << log;
  EXPECT_EQ(coins->Coins(), 3200 - 300 + 500);
  ASSERT_TRUE(Settings::Store().WaitForWrites());
  EXPECT_FALSE(Settings(DataPath("settings.json")).HasKey(FortuneWheel::kSpinKey));
}

TEST_F(BonusBackgroundSave, TheTopUpShowsOnlyOnceItsCreditsAreWrittenWithItsTime) {
  BuildWithDoor(3);
  Settings::Store().DeleteKey("topUpTime");
  ASSERT_TRUE(machine->SetMoney(20000));
  ASSERT_TRUE(Settings::Store().WaitForWrites());
  Step();
  const double shown = machine->shownMoney;
  machine->wallClock = [] { return int64_t{1'800'000'000}; };

  door->Hold();
  ASSERT_TRUE(machine->TakeTopUp());
  EXPECT_EQ(machine->money, 20000 + kTopUpCredits);
  Advance(1.0f);
  EXPECT_EQ(machine->shownMoney, shown) << "the credits showed before they were in the file";
  OpenDoorUntil([&] { return machine->shownMoney == shown + kTopUpCredits; });
  const Settings onDisk(DataPath("settings.json"));
  EXPECT_EQ(onDisk.GetString("mm", ""), FormatShortest(20000 + kTopUpCredits));
  EXPECT_EQ(onDisk.GetString("topUpTime", ""), "1800000000");
}

}  // namespace
}  // namespace slots
