// What the machine makes of a settings store it cannot fully use: a balance that does not
// parse or is a number, a spin count at or past its largest value, a store that cannot be
// read, a save that fails. In each case nothing the player had is lost.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/format.h"
#include "platform/data_dir.h"
#include "scenes/machine_fixture.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::MachineTest;

using test::ReadFile;
using test::WriteFile;

// Copies of values kept aside beside the store.
std::vector<nlohmann::json> AsideCopies(const std::filesystem::path& dir) {
  std::vector<nlohmann::json> copies;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().find("settings.json.damaged-") == 0) {
      copies.push_back(nlohmann::json::parse(ReadFile(e.path())));
    }
  }
  return copies;
}

class StoredState : public MachineTest {
 protected:
  // Starts the machine on a store file holding exactly `content`.
  void BuildOnFile(const std::string& content) {
    WriteFile(DataPath("settings.json"), content);
    Settings::ResetStore();
    testing::internal::CaptureStderr();
    Build();
    log = testing::internal::GetCapturedStderr();
  }
  std::string log;
};

TEST_F(StoredState, ABalanceThatDoesNotParseReadsZeroAndItsTextIsKept) {
  const std::string digits(10 << 20, '7');
  for (const std::string& mm : {std::string("12abc"), std::string("NaN"), std::string("1e400"), digits}) {
    SCOPED_TRACE(mm.substr(0, 20));
    std::vector<std::filesystem::path> old;
    for (const auto& e : std::filesystem::directory_iterator(data_.path())) old.push_back(e.path());
    for (const auto& p : old) std::filesystem::remove(p);
    BuildOnFile(nlohmann::json{{"mm", mm}, {"totalSpin", 300}}.dump());
    EXPECT_EQ(machine->money, 0);
    EXPECT_EQ(Settings::Store().GetString("mm"), "0");  // start-up stores the balance it shows
    EXPECT_EQ(machine->totalSpin, 300);
    const auto copies = AsideCopies(data_.path());
    ASSERT_EQ(copies.size(), 1u) << log;
    EXPECT_EQ(copies[0], (nlohmann::json{{"mm", mm}}));
  }
}

// A balance the store sets aside as damage (of another kind, nested too deep) reads 0 like one
// that does not parse, never as a new player's start balance; its copy aside is the store's.
TEST_F(StoredState, ABalanceSetAsideAsDamageReadsZero) {
  for (const std::string& odd :
       {std::string("true"), std::string("[6000000]"), std::string(100, '[') + std::string(100, ']')}) {
    SCOPED_TRACE(odd.substr(0, 20));
    std::vector<std::filesystem::path> old;
    for (const auto& e : std::filesystem::directory_iterator(data_.path())) old.push_back(e.path());
    for (const auto& p : old) std::filesystem::remove(p);
    BuildOnFile("{\"mm\": " + odd + ", \"totalSpin\": 300}");
    EXPECT_EQ(machine->money, 0);
    EXPECT_EQ(Settings::Store().GetString("mm"), "0");
    EXPECT_EQ(AsideCopies(data_.path()).size(), 1u) << log;
  }
}

TEST_F(StoredState, ANumericBalanceReadsAsItsNumber) {
  struct Case {
    const char* file;
    double money;
  };
  const Case cases[] = {
      {R"({"mm": 123})", 123},
      {R"({"mm": 1000000000000})", 1e12},
      {R"({"mm": 2500000.5})", 2500000.5},
      {R"({"mm": "6000000"})", 6000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BuildOnFile(c.file);
    EXPECT_EQ(machine->money, c.money);
    EXPECT_EQ(Settings::Store().GetString("mm"), FormatShortest(c.money));
  }
}

// One odd key costs only itself: the balance and the count beside it are read.
TEST_F(StoredState, AKeyOfAnOddKindLeavesTheOthersAsStored) {
  for (const char* odd : {"true", "null", "{\"a\": 1}", "1.5"}) {
    SCOPED_TRACE(odd);
    BuildOnFile(std::string(R"({"mm": "1234567890", "totalSpin": 5000, "playerLevel": )") + odd + "}");
    EXPECT_EQ(machine->money, 1234567890);
    EXPECT_EQ(machine->totalSpin, 5000);  // not the generous first-spins profile
  }
}

struct CountCase {
  int32_t stored;
  int32_t readAs;
  int32_t after;  // after one spin
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << "stored " << c.stored; }

class StoredSpinCount : public StoredState, public testing::WithParamInterface<CountCase> {};

// The count saturates at its largest value; a count below -1 (one that once ran past it) is
// read as that largest value, never as a new player's.
TEST_P(StoredSpinCount, SaturatesAndNeverTurnsNegative) {
  const CountCase c = GetParam();
  BuildOnFile(nlohmann::json{{"mm", "100000000"}, {"totalSpin", c.stored}}.dump());
  EXPECT_EQ(machine->totalSpin, c.readAs);
  EXPECT_NE(ProfileOf(machine->totalSpin), PermissionProfile::B);
  int32_t seen = 0;
  machine->onEvaluated.AddListener([&](const EvaluationRecord& r) { seen = r.totalSpin; });
  machine->Spin();
  EXPECT_EQ(machine->totalSpin, c.after);  // what is stored is the session's (session_test)
  ASSERT_TRUE(StepUntil([&] { return seen != 0; }, 20.0f));
  EXPECT_EQ(seen, c.readAs);
}

INSTANTIATE_TEST_SUITE_P(Counts, StoredSpinCount,
                         testing::Values(CountCase{INT32_MAX - 1, INT32_MAX - 1, INT32_MAX},
                                         CountCase{INT32_MAX, INT32_MAX, INT32_MAX},
                                         CountCase{-2147483646, INT32_MAX, INT32_MAX},
                                         CountCase{INT32_MIN, INT32_MAX, INT32_MAX},
                                         CountCase{-2, INT32_MAX, INT32_MAX}, CountCase{-1, -1, -1}));

TEST(SettleSpin, TheCountSaturatesAndOnlyCountsUpFromZero) {
  const struct {
    int32_t before;
    int32_t after;
  } cases[] = {{0, 1},   {100, 101}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX},
               {-1, -1}, {-5, -5},   {INT32_MIN, INT32_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    SpinState state;
    state.balance = 1e6;
    state.totalSpin = c.before;
    SpinOutcome outcome;
    SettleSpin(state, true, outcome);
    EXPECT_EQ(outcome.after.totalSpin, c.after);
  }
}

// A store that exists but cannot be read is never taken for a new player's: the machine
// does not spin, says why, and writes nothing.
TEST_F(StoredState, AStoreThatCannotBeReadStopsPlayAndIsNeverWritten) {
  const auto file = DataPath("settings.json");
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // reading it fails (EISDIR), as EMFILE or EIO would
  Settings::ResetStore();
  testing::internal::CaptureStderr();
  Build();
  int decided = 0;
  machine->onSpinDecided.AddListener([&](const SpinOutcome&) { ++decided; });
  machine->Spin();
  machine->ToggleAuto();
  Advance(10.0f);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(decided, 0);
  EXPECT_EQ(machine->money, 0);  // not the 6,000,000 of a first start
  EXPECT_NE(machine->halted(), "");
  EXPECT_EQ(machine->noticeLabel->text, machine->halted());
  EXPECT_TRUE(machine->noticeLabel->object()->activeSelf());
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_NE(log.find("cannot be read"), std::string::npos) << log;
}

// A save that fails even after its retries stops play with a message; once saving works
// again, the spin is in the file and play goes on.
TEST_F(StoredState, AFailedSaveStopsPlayUntilASaveSucceeds) {
  Build("Game", 7, [](Settings& s) { s.SetString("mm", "100000000"); });
  const auto blocker = DataPath("settings.json.tmp");
  std::filesystem::create_directory(blocker);  // the durable write cannot make its temporary file
  int decided = 0;
  machine->onSpinDecided.AddListener([&](const SpinOutcome&) { ++decided; });
  testing::internal::CaptureStderr();
  machine->Spin();
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(decided, 1);
  EXPECT_NE(machine->halted(), "");
  EXPECT_NE(log.find("could not save"), std::string::npos) << log;
  EXPECT_NE(log.find("3 attempts"), std::string::npos) << log;
  EXPECT_EQ(machine->noticeLabel->text, machine->halted());
  EXPECT_EQ(Settings(DataPath("settings.json")).GetInt("totalSpin", 0), 0);

  // The spin in play is shown; no other starts while the save fails.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(StepUntil([&] { return machine->isInput; }, 30.0f));
  machine->Spin();
  Advance(2 * SlotMachine::kSaveRetrySeconds);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(decided, 1);
  EXPECT_NE(machine->halted(), "");

  std::filesystem::remove(blocker);
  Advance(SlotMachine::kSaveRetrySeconds + 0.5f);
  EXPECT_EQ(machine->halted(), "");
  EXPECT_FALSE(machine->noticeLabel->object()->activeSelf());
  Settings saved(DataPath("settings.json"));
  EXPECT_EQ(saved.GetInt("totalSpin", 0), 1);
  EXPECT_EQ(saved.GetString("mm"), FormatShortest(machine->money));
  machine->Spin();
  EXPECT_EQ(decided, 2);
}

}  // namespace
}  // namespace slots
