/*
 * Checks loading of sprites, folders of pictures, texts and sound clips by paths relative to an
 * asset root. The root is shared by the whole process, so the fixture points it at a temporary
 * folder before each test and restores the default afterwards. Tests write tiny files there first
 * and then load them, usually without an extension. Anything missing, broken or outside the root
 * must come back as an empty result.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace slots {
namespace {

namespace fs = std::filesystem;

// A PNG signature and header chunk: all a headless load reads.
void WritePngHeader(const fs::path& file, uint32_t w, uint32_t h) {
  fs::create_directories(file.parent_path());
  std::vector<uint8_t> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Width and height go in with the highest byte first, as PNG requires: 160 becomes 0, 0, 0, 160.
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  // The unnamed stream closes at the end of the statement, so the file is complete before a test
  // loads it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class ResourcesTest : public ::testing::Test {
 protected:
  test::TempDir root{"slots-assets"};
  void SetUp() override { resources::SetAssetRoot(root.path()); }
  // Runs before the root member is destroyed, so the asset root does not go on naming this test's
  // folder.
  void TearDown() override { resources::SetAssetRoot({}); }
};

TEST_F(ResourcesTest, SpriteSizeComesFromThePngHeader) {
  WritePngHeader(root / "Symbols/seven.png", 160, 140);
  Sprite s = resources::LoadSprite("Symbols/seven");
  ASSERT_TRUE(s);
  EXPECT_EQ(s.width(), 160);
  EXPECT_EQ(s.height(), 140);
  EXPECT_EQ(s.name(), "seven");
  EXPECT_EQ(s.path(), "Symbols/seven");
  EXPECT_EQ(s->pixelsPerUnit, 100.0f);
  EXPECT_EQ(s->pivot, glm::vec2(0.5f));
  // Size in pixels divided by pixelsPerUnit: 160 / 100 = 1.6 and 140 / 100 = 1.4.
  EXPECT_EQ(s.worldSize(), glm::vec2(1.6f, 1.4f));
  EXPECT_EQ(resources::LoadSprite("Symbols/seven.png").width(), 160);
  EXPECT_EQ(resources::LoadSprite("Symbols/seven"), s);  // cached: the same picture
}

TEST_F(ResourcesTest, LoadAllReturnsAFolderInNameOrder) {
  // Created in descending order, so the expected order cannot come from creation order.
  for (const char* name : {"10.png", "02.png", "01.png", "00.png"}) WritePngHeader(root / "GIFs/Wild" / name, 8, 8);
  std::ofstream(root / "GIFs/Wild/notes.txt") << "not a picture";
  WritePngHeader(root / "GIFs/Wild/extra/03.png", 8, 8);  // subfolders count too
  std::vector<std::string> names;
  for (const Sprite& s : resources::LoadAll("GIFs/Wild/")) names.push_back(s.path());
  // Order is by text, so "10.png" comes before "extra/03.png". These paths keep their extension,
  // and the slash at the end of the request is not doubled.
  EXPECT_EQ(names, (std::vector<std::string>{"GIFs/Wild/00.png", "GIFs/Wild/01.png", "GIFs/Wild/02.png",
                                             "GIFs/Wild/10.png", "GIFs/Wild/extra/03.png"}));
}

TEST_F(ResourcesTest, MissingOrRefusedPathsGiveEmptyResults) {
  EXPECT_TRUE(resources::LoadAll("Chest/Nothing").empty());
  EXPECT_FALSE(resources::LoadSprite("Cards/none"));
  EXPECT_FALSE(resources::LoadClip("Sounds/none"));
  EXPECT_FALSE(resources::ReadText("none"));
  fs::create_directories(root / "Empty");
  EXPECT_TRUE(resources::LoadAll("Empty").empty());
  // A readable picture really exists outside the root, so the two refusals below are due to the
  // path and not to a missing file.
  WritePngHeader(root.path().parent_path() / "outside.png", 4, 4);
  EXPECT_FALSE(resources::LoadSprite("../outside"));
  EXPECT_FALSE(resources::LoadSprite((root.path().parent_path() / "outside.png").string()));
  // This file lies beside the temporary folder, not in it, so it is removed by hand.
  fs::remove(root.path().parent_path() / "outside.png");
  std::ofstream(root / "broken.png") << "PNG? no";
  EXPECT_FALSE(resources::LoadSprite("broken"));
  EXPECT_TRUE(resources::LoadAll("broken.png").empty());
}

TEST_F(ResourcesTest, LoadAllOfASinglePictureGivesIt) {
  WritePngHeader(root / "Cards/ace.png", 10, 20);
  auto all = resources::LoadAll("Cards/ace");
  // Stops here on a wrong count, since all[0] is read next.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].height(), 20);
}

TEST_F(ResourcesTest, TextsAndClips) {
  std::ofstream(root / "machine.json") << "{\"lines\": 9}";
  EXPECT_EQ(resources::ReadText("machine"), "{\"lines\": 9}");
  std::ofstream(root / "empty.txt").close();
  // An empty file counts as found and gives an empty text, whereas a missing one gives a false
  // result.
  EXPECT_EQ(resources::ReadText("empty"), "");
  fs::create_directories(root / "Sounds");
  // 8 kHz mono 8-bit, 4000 frames: half a second.
  std::string wav = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8) +
                    std::string("\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0", 12) + "data" + std::string("\xa0\x0f\0\0", 4) +
                    std::string(4000, '\x80');
  // The pieces with zero bytes were built with explicit lengths, as a plain literal would end at
  // the first zero. The size field after RIFF is left at zero, so the clip must load without
  // relying on it.
  std::ofstream(root / "Sounds/coin.wav", std::ios::binary) << wav;
  AudioClip clip = resources::LoadClip("Sounds/coin");
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip.length(), 0.5f);
  EXPECT_EQ(resources::LoadClip("Sounds/coin"), clip);
}

TEST_F(ResourcesTest, AssetRootOverrideAndDefault) {
  EXPECT_EQ(resources::AssetRoot(), root.path());
  // An empty path means the default root, not an empty one.
  resources::SetAssetRoot({});
  EXPECT_FALSE(resources::AssetRoot().empty());
  EXPECT_NE(resources::AssetRoot(), root.path());
}

TEST(Sprite, FromPixels) {
  Sprite s = Sprite::FromPixels("avatar", 2, 1, std::vector<uint8_t>(8, 255));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->rgba.size(), 8u);
  EXPECT_EQ(s.path(), "");
  // Four bytes per pixel are required: 2 x 2 needs 16, so 3 are refused, while the 2 x 1 sprite
  // above had exactly 8.
  EXPECT_FALSE(Sprite::FromPixels("bad", 2, 2, std::vector<uint8_t>(3)));
  EXPECT_FALSE(Sprite());
  // A sprite without a picture can still be asked for its width.
  EXPECT_EQ(Sprite().width(), 0);
}

}  // namespace
}  // namespace slots
