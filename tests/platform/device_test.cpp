/*
 * Checks that a device id is made once, stored as one line in a folder's device_id file and read
 * back by later calls, and that a file with unusable content is moved aside before a new id is
 * written. An id is exactly 32 lower-case hexadecimal digits.
 */
#include "platform/device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace slots {
namespace {

using test::ReadFile;

TEST(DeviceId, MadeOnceAndKeptInTheFolder) {
  test::TempDir dir;
  const std::string id = DeviceIdIn(dir.path());
  EXPECT_TRUE(IsDeviceId(id)) << id;
  EXPECT_EQ(ReadFile(dir / "device_id"), id + "\n");
  // A later run reads the same file.
  EXPECT_EQ(DeviceIdIn(dir.path()), id);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  test::TempDir other;
  EXPECT_NE(DeviceIdIn(other.path()), id);
}

TEST(DeviceId, GameIdentifierLivesInTheDataFolder) {
  test::ScopedDataDir data;
  const std::string id = DeviceId();
  EXPECT_EQ(DeviceId(), id);
  // Reading the folder directly gives the same id, so DeviceId must have stored it there.
  EXPECT_EQ(DeviceIdIn(data.path()), id);
}

TEST(DeviceId, DamagedFileIsKeptAsideAndReplaced) {
  // In turn: empty, too short, upper-case digits, and 33 digits where 32 are needed.
  for (std::string damaged : {"", "hello", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdef0"}) {
    test::TempDir dir;
    { std::ofstream(dir / "device_id") << damaged; }
    testing::internal::CaptureStderr();
    const std::string id = DeviceIdIn(dir.path());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IsDeviceId(id)) << id;
    // One line break means one message: the damage is reported, but not repeated.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(DeviceIdIn(dir.path()), id);
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("device_id.damaged-")) {
        ++aside;
        EXPECT_EQ(ReadFile(e.path()), damaged);
      }
    }
    EXPECT_EQ(aside, 1) << "for \"" << damaged << "\"";
  }
}

TEST(DeviceId, FormatCheck) {
  EXPECT_TRUE(IsDeviceId("0123456789abcdef0123456789abcdef"));
  // 31 digits here; the next has the right length but ends in g.
  EXPECT_FALSE(IsDeviceId("0123456789abcdef0123456789abcde"));
  EXPECT_FALSE(IsDeviceId("0123456789abcdef0123456789abcdeg"));
  EXPECT_FALSE(IsDeviceId("../../../../etc/passwd/0123456789"));
}

}  // namespace
}  // namespace slots
