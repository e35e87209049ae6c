// The settings store's writer thread: states reach the file whole and in the order they were
// handed over, a newer one replaces one still waiting, a failure is told through the ticket,
// and nothing handed over is lost when the store goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_dir.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "support/file_door.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using State = Settings::SaveState;

struct Background {
  explicit Background(const std::filesystem::path& file) : store(std::make_unique<Settings>(file)) {
    store->SetFileWriter(test::FileDoor::Writer(door));
    store->WriteInBackground();
  }
  Settings::Ticket Hand(int n) {
    store->SetInt("n", n);
    return store->SaveInBackground();
  }
  std::shared_ptr<test::FileDoor> door = std::make_shared<test::FileDoor>();
  std::unique_ptr<Settings> store;
};

TEST(SettingsWriter, ANewerStateReplacesOneStillWaitingAndNothingIsWrittenOutOfOrder) {
  test::TempDir dir;
  Background b(dir / "settings.json");
  b.door->Hold();
  const Settings::Ticket first = b.Hand(1);
  b.door->WaitArrived(1);  // the writer has taken state 1 and waits at the door
  const Settings::Ticket second = b.Hand(2);
  const Settings::Ticket third = b.Hand(3);
  EXPECT_TRUE(first < second && second < third);
  for (Settings::Ticket t : {first, second, third}) EXPECT_EQ(b.store->StateOf(t), State::Pending);
  EXPECT_TRUE(b.store->HasUnsavedChanges());
  EXPECT_EQ(b.store->GetInt("n"), 3);  // readers see every change at once

  b.door->Open();
  EXPECT_TRUE(b.store->WaitForWrites());
  EXPECT_EQ(b.door->written(), (std::vector<int>{1, 3}));  // 2 was replaced before it was taken
  for (Settings::Ticket t : {first, second, third}) EXPECT_EQ(b.store->StateOf(t), State::Written);
  EXPECT_EQ(b.store->writes(), 2);
  EXPECT_FALSE(b.store->HasUnsavedChanges());
  EXPECT_EQ(Settings(dir / "settings.json").GetInt("n"), 3);

  // Many states handed over faster than they are written: the file only ever moves forward
  // and ends at the newest.
  b.door->Slow(200);
  for (int n = 4; n <= 300; ++n) b.Hand(n);
  EXPECT_TRUE(b.store->WaitForWrites());
  const std::vector<int> written = b.door->written();
  for (size_t i = 1; i < written.size(); ++i) ASSERT_LT(written[i - 1], written[i]) << "at write " << i;
  EXPECT_EQ(written.back(), 300);
  EXPECT_LT(written.size(), 300u);
  EXPECT_EQ(Settings(dir / "settings.json").GetInt("n"), 300);
}

// A sleeping frame loop learns of a write at once (a reveal may be waiting for it): the writer
// wakes it after each write it settles, written or failed, and not before.
std::atomic<int> gWakes{0};
TEST(SettingsWriter, EachSettledWriteWakesTheFrameLoop) {
  test::TempDir dir;
  Background b(dir / "settings.json");
  gWakes = 0;
  SetMainLoopWaker([] { ++gWakes; });
  b.door->Hold();
  const Settings::Ticket first = b.Hand(1);
  b.door->WaitArrived(1);
  EXPECT_EQ(gWakes.load(), 0) << "nothing written yet";
  b.door->Open();
  EXPECT_TRUE(b.store->WaitForWrites());
  EXPECT_EQ(b.store->StateOf(first), State::Written);
  EXPECT_EQ(gWakes.load(), 1);
  b.door->Fail(true);
  const Settings::Ticket second = b.Hand(2);
  EXPECT_FALSE(b.store->WaitForWrites());
  EXPECT_EQ(b.store->StateOf(second), State::Failed);
  EXPECT_EQ(gWakes.load(), 2) << "a failed write wakes it too";
  b.door->Fail(false);
  SetMainLoopWaker(nullptr);
}

TEST(SettingsWriter, AFailedWriteIsToldByItsTicketAndTheChangesStayPending) {
  test::TempDir dir;
  Background b(dir / "settings.json");
  b.door->Fail(true);
  testing::internal::CaptureStderr();
  const Settings::Ticket t = b.Hand(1);
  EXPECT_EQ(b.store->WaitFor(t), State::Failed);
  EXPECT_FALSE(b.store->Save());  // the waiting save fails the same way
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("3 attempts"), std::string::npos) << log;
  EXPECT_NE(log.find("the disk is full"), std::string::npos) << log;
  EXPECT_EQ(b.door->attempts(), 2 * Settings::kSaveAttempts);
  EXPECT_TRUE(b.store->HasUnsavedChanges());
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));

  // Nothing changed since, yet the next save writes the state that failed.
  b.door->Fail(false);
  const Settings::Ticket again = b.store->SaveInBackground();
  EXPECT_GT(again, t);
  EXPECT_EQ(b.store->WaitFor(again), State::Written);
  EXPECT_EQ(b.store->StateOf(t), State::Written);  // its state is in the file now
  EXPECT_FALSE(b.store->HasUnsavedChanges());
  EXPECT_EQ(Settings(dir / "settings.json").GetInt("n"), 1);
}

TEST(SettingsWriter, SaveWaitsForWhatIsHandedOverAndTheStoreWritesItAllBeforeItGoes) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  {
    Background b(file);
    b.door->Slow(20000);
    b.Hand(1);
    EXPECT_TRUE(b.store->Save());  // nothing new, but state 1 must be in the file when it returns
    EXPECT_EQ(Settings(file).GetInt("n"), 1);
    b.Hand(2);
    b.Hand(3);
  }  // destroyed while 2 or 3 still waits
  EXPECT_EQ(Settings(file).GetInt("n"), 3);

  // A ticket the store never gave (made by a store since reset) has nothing to wait for.
  Settings fresh(file);
  EXPECT_EQ(fresh.StateOf(12), State::Written);
  EXPECT_EQ(fresh.StateOf(0), State::Written);
}

TEST(SettingsWriter, WithoutAThreadABackgroundSaveIsWrittenAtOnce) {
  test::TempDir dir;
  Settings s(dir / "settings.json");
  ASSERT_FALSE(s.writesInBackground());
  s.SetInt("n", 5);
  const Settings::Ticket t = s.SaveInBackground();
  EXPECT_EQ(s.StateOf(t), State::Written);
  EXPECT_EQ(s.writes(), 1);
  EXPECT_EQ(Settings(dir / "settings.json").GetInt("n"), 5);
  {
    Settings::Batch outer(s);
    Settings::Batch inner(s);
    s.SetInt("n", 6);
    EXPECT_EQ(inner.CloseInBackground(), 0);  // the outer batch saves
    EXPECT_EQ(s.writes(), 1);
    EXPECT_EQ(s.StateOf(outer.CloseInBackground()), State::Written);
  }
  EXPECT_EQ(Settings(dir / "settings.json").GetInt("n"), 6);
}

}  // namespace
}  // namespace slots
