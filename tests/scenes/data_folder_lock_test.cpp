// The game's program holds its data folder for the whole run in every mode: a second start on
// a folder another run holds says so, exits with status 1 and leaves the folder as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/data_dir.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderLock, ASecondStartOnAHeldFolderSaysSoInEveryMode) {
  test::TempDir root{"slots-lock"};
  const fs::path data = root / "data";
  {
    Settings store(data / "settings.json");
    store.SetString("mm", "123456");
    ASSERT_TRUE(store.Save());
  }
  const std::string before = test::ReadFile(data / "settings.json");
  DataDirLock held = LockDataDir(data);
  ASSERT_TRUE(held.held());

  const std::string binary = SLOTS_GAME_BINARY;
  const fs::path picture = root / "shot.png";
  const struct {
    const char* mode;
    std::string flags;
  } cases[] = {
      {"headless", "--headless --scene Game --spins 3 --seed 1 --server http://127.0.0.1:9/"},
      {"screenshot", "--screenshot " + picture.string() + " --scene Game --spins 1"},
      {"window", "--scene Game --software"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const fs::path err = root / (std::string(c.mode) + ".err");
    // Bounded: a start that went on would open a window and wait for the player.
    const std::string command = "SDL_VIDEODRIVER=offscreen timeout 60 " + binary + " " + c.flags + " --data-dir " +
                                data.string() + " >/dev/null 2>" + err.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = test::ReadFile(err);
    EXPECT_NE(said.find("the data folder " + data.string() + " is in use by another run of the game"),
              std::string::npos)
        << said;
    EXPECT_EQ(test::ReadFile(data / "settings.json"), before);
  }
  EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace slots
