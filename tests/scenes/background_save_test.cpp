// A spin's save on the store's writer thread: the reels show the outcome only once it is in
// the file (without drawing from the game's generator while they wait), a failed background
// save stops play as a failed save always did, and a headless run plays the same spins and
// leaves the same store whether its saves wait or not.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/data_dir.h"
#include "scenes/headless_runner.h"
#include "scenes/machine_fixture.h"
#include "support/file_door.h"

namespace slots {
namespace {

using test::FileDoor;

class BackgroundSave : public test::MachineTest {
 protected:
  void BuildWithDoor() {
    Build("Game", 7, [&](Settings& s) {
      s.SetString("mm", "100000000");
      s.SetFileWriter(FileDoor::Writer(door));
      s.WriteInBackground();
    });
    machine->onColumnLanded.AddListener([&](int32_t column) {
      landed.push_back(column);
      spinsInFileAtLanding.push_back(Settings(DataPath("settings.json")).GetInt("totalSpin", 0));
    });
    machine->onEvaluated.AddListener([&](const EvaluationRecord&) { ++evaluated; });
  }
  // The generator's next draw, without drawing it.
  static uint32_t NextDraw() {
    Random copy = Random::Game();
    return copy.NextU32();
  }

  std::shared_ptr<FileDoor> door = std::make_shared<FileDoor>();
  std::vector<int32_t> landed;
  std::vector<int32_t> spinsInFileAtLanding;
  int evaluated = 0;
};

TEST_F(BackgroundSave, TheReelsLandOnlyOnceTheSpinIsInTheFile) {
  BuildWithDoor();
  door->Hold();
  machine->Spin();
  Advance(1.0f);  // the columns roll as ever until the first one would land, then they wait
  const uint32_t next = NextDraw();
  Advance(4.0f);  // far past the last column's landing time
  EXPECT_TRUE(landed.empty());
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(NextDraw(), next) << "the waiting reels drew from the game's generator";

  door->Open();
  ASSERT_TRUE(Settings::Store().WaitForWrites());  // game time runs on the test's clock, the writer on its own
  ASSERT_TRUE(StepUntil([&] { return evaluated == 1; }, 10.0f));
  EXPECT_EQ(landed, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(spinsInFileAtLanding, (std::vector<int32_t>(5, 1)));
  for (int c = 0; c < kReelCount; ++c) {
    for (int r = 0; r < kRowCount; ++r) {
      EXPECT_EQ(Cell(c, r)->GetTileType(), machine->outcome().eval.window[static_cast<size_t>(WindowCell(c, r))]);
    }
  }
  EXPECT_EQ(machine->halted(), "");
}

TEST_F(BackgroundSave, WithoutAWatcherTheReelsDoNotWait) {
  BuildWithDoor();
  machine->revealWaitsForSave = false;
  door->Hold();
  machine->Spin();
  ASSERT_TRUE(StepUntil([&] { return evaluated == 1; }, 10.0f));
  EXPECT_EQ(landed, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(spinsInFileAtLanding, (std::vector<int32_t>(5, 0)));
  door->Open();
  EXPECT_TRUE(Settings::Store().WaitForWrites());
  EXPECT_EQ(Settings(DataPath("settings.json")).GetInt("totalSpin", 0), 1);
}

TEST_F(BackgroundSave, AFailedBackgroundSaveStopsPlayUntilASaveSucceeds) {
  BuildWithDoor();
  door->Fail(true);
  testing::internal::CaptureStderr();
  machine->Spin();
  EXPECT_FALSE(Settings::Store().WaitForWrites());
  ASSERT_TRUE(StepUntil([&] { return !machine->halted().empty(); }, 0.1f));
  ASSERT_TRUE(StepUntil([&] { return machine->isInput; }, 30.0f));  // the spin is still shown
  machine->Spin();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("could not save"), std::string::npos) << log;
  EXPECT_EQ(evaluated, 1) << "no spin starts while the save fails";
  EXPECT_EQ(machine->noticeLabel->text, machine->halted());

  door->Fail(false);
  Advance(SlotMachine::kSaveRetrySeconds + 0.5f);
  EXPECT_EQ(machine->halted(), "");
  EXPECT_EQ(Settings(DataPath("settings.json")).GetInt("totalSpin", 0), 1);
}

// The real program's headless mode saves in the background: the same seeded run gives the
// same report, log and store as one whose every save is written before it goes on.
TEST(BackgroundSaveHeadless, PlaysTheSameRunAndLeavesTheSameStore) {
  test::RefusingPort refusing;
  auto run = [&](bool background) {
    test::TempDir dir{"slots-background"};
    HeadlessOptions o;
    o.scene = "Game";
    o.spins = 60;
    o.seed = 3;
    o.balance = 1e9;
    o.dataDir = dir.path();
    o.server = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    Settings::WriteStoreInBackground(background);
    std::ostringstream log;
    HeadlessResult r = RunHeadless(o, &log);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Settings::Store().writesInBackground(), background);
    Settings::WriteStoreInBackground(false);
    Settings::ResetStore();
    SetDataDir({});
    Settings stored(dir / "settings.json");
    std::string facts;
    for (const char* key : {"mm", "totalSpin", "playerLevel", "playerEXP", "freeSeries", "boosterTime"}) {
      facts += std::string(key) + "=" + stored.GetString(key, "") + "|" + std::to_string(stored.GetInt(key, -1)) + "\n";
    }
    return std::make_tuple(r.report.dump(), log.str(), facts);
  };
  const auto waited = run(false);
  const auto background = run(true);
  EXPECT_EQ(std::get<0>(background), std::get<0>(waited));
  EXPECT_EQ(std::get<1>(background), std::get<1>(waited));
  EXPECT_EQ(std::get<2>(background), std::get<2>(waited));
}

}  // namespace
}  // namespace slots
