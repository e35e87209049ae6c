/*
 * Checks how the data folder is chosen, created, written to and held by one run. The environment
 * cases run from a table, with a scoped helper putting the old variables back after each. The
 * folder tests work in temporary directories; an explicitly set folder outranks the environment
 * until it is reset with an empty path. The lock test tries a second hold from its own process and
 * from a forked child.
 */
#include "platform/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace slots {
namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    // The old value is copied into a string before Apply runs, because setenv may invalidate the
    // pointer getenv returned.
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    Apply(name, value);
  }
  ~ScopedEnv() {
    // Undone newest first, so a name set twice ends at its first value: with A=1 set to 2 and then
    // 3, the saved values 1, 2 are applied as 2, then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first.c_str(), it->second);
  }

 private:
  static void Apply(const char* name, const std::optional<std::string>& value) {
    // An empty string still sets the variable; only nullopt unsets it. The empty_values_ignored
    // case depends on the difference.
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct EnvCase {
  const char* what;
  std::optional<std::string> slotsDir, xdgDataHome, home;
  std::string expected;
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.what; }

class DataDirEnvironment : public testing::TestWithParam<EnvCase> {};

TEST_P(DataDirEnvironment, PicksTheFirstUsableSetting) {
  const EnvCase& c = GetParam();
  ScopedEnv env;
  // All three are set or cleared for every case, so values from the machine running the tests
  // cannot leak in.
  env.Set("SLOTS_DATA_DIR", c.slotsDir);
  env.Set("XDG_DATA_HOME", c.xdgDataHome);
  env.Set("HOME", c.home);
  EXPECT_EQ(DataDirFromEnvironment(), std::filesystem::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataDirEnvironment,
    testing::Values(EnvCase{"own_variable_first", "/d/slots", "/x", "/h", "/d/slots"},
                    EnvCase{"xdg_next", std::nullopt, "/x", "/h", "/x/slots"},
                    EnvCase{"empty_values_ignored", "", "", "/h", "/h/.local/share/slots"},
                    EnvCase{"relative_xdg_ignored", std::nullopt, "rel/data", "/h", "/h/.local/share/slots"},
                    EnvCase{"home_last", std::nullopt, std::nullopt, "/h", "/h/.local/share/slots"}),
    [](const testing::TestParamInfo<EnvCase>& p) { return std::string(p.param.what); });

TEST(DataDir, ExplicitFolderWinsAndIsCreated) {
  test::TempDir tmp;
  ScopedEnv env;
  env.Set("SLOTS_DATA_DIR", (tmp / "from-env").string());
  SetDataDir(tmp / "flag" / "nested");
  EXPECT_EQ(DataDir(), tmp / "flag" / "nested");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "flag" / "nested"));
  EXPECT_EQ(DataPath("device_id"), tmp / "flag" / "nested" / "device_id");

  // An empty path withdraws the explicit folder, and the environment set above counts again.
  SetDataDir({});
  EXPECT_EQ(DataDir(), tmp / "from-env");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "from-env"));
}

TEST(DataDir, DurableWriteReplacesWholeFile) {
  test::TempDir tmp;
  const auto file = tmp / "f";
  ASSERT_TRUE(WriteFileDurably(file, "first, longer content"));
  // Shorter than the first text, 6 characters against 21, so writing over it in place would leave
  // a visible tail.
  ASSERT_TRUE(WriteFileDurably(file, "second"));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(std::filesystem::exists(tmp / "f.tmp"));

  std::string error;
  EXPECT_FALSE(WriteFileDurably(tmp / "no-such-folder" / "f", "x", &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

// One run at a time holds a data folder: a second hold (in this process or another) is
// refused with the folder and the holder named, and the folder is free again once the first ends.
TEST(DataDir, OneRunAtATimeHoldsAFolder) {
  test::TempDir dir{"slots-lock"};
  const std::filesystem::path folder = dir.path() / "new";
  std::string error;
  DataDirLock first = LockDataDir(folder, &error);
  ASSERT_TRUE(first.held()) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  DataDirLock second = LockDataDir(folder, &error);
  EXPECT_FALSE(second.held());
  EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
  EXPECT_NE(error.find("in use by another run"), std::string::npos) << error;
  EXPECT_NE(error.find("process " + std::to_string(getpid())), std::string::npos) << error;

  const pid_t child = fork();
  // _exit skips the exit handlers and the flush of output buffers the child inherited from the
  // test. Status 1 means the child got the folder.
  if (child == 0) _exit(LockDataDir(folder).held() ? 1 : 0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so a crashed child fails here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the folder";

  DataDirLock moved = std::move(first);
  EXPECT_TRUE(moved.held());
  EXPECT_FALSE(LockDataDir(folder).held());
  // Assigning an empty lock over the holder gives the folder up.
  moved = DataDirLock();
  EXPECT_TRUE(LockDataDir(folder, &error).held()) << error;
}

}  // namespace
}  // namespace slots
