// The desktop's gallery picker with a stand-in chooser program on PATH: it is run with its
// own argument list, its answer becomes the image-selected and image-loaded events on the
// next Poll, and a cancel sends nothing.
#include "platform/gallery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

// Puts a temporary folder in front of PATH for each test, so the chooser found is the script
// written there.
class DesktopGalleryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied at once, because setenv may invalidate the pointer; the null check is needed since a
    // string cannot be built from null.
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The system folders stay on the path because the script itself needs cat.
    setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  // A "zenity" that notes its arguments one a line and answers `answer` with `status`.
  void FakeChooser(const std::string& answer, int status) {
    // The answer goes through a file instead of into the script's text, so quotes or $() in a file
    // name are not interpreted by the script's shell.
    std::ofstream(bin / "answer") << answer << "\n";
    const auto script = bin / "zenity";
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (bin / "args").string() << "'\n"
        << "cat '" << (bin / "answer").string() << "'\nexit " << status << "\n";
    // Closed before it is run: this writes out the buffered text, and Linux refuses to execute a
    // file that is still open for writing.
    out.close();
    chmod(script.c_str(), 0755);
  }

  test::ScopedDataDir data;
  test::TempDir bin{"slots-bin"};
  test::TempDir pictures;
  std::string oldPath;
};

TEST_F(DesktopGalleryTest, TheChoosersAnswerIsCutAndDelivered) {
  const auto file = pictures / "it's a $(picture).png";  // never seen by a shell
  // Not square on purpose: cutting 80 by 40 to a square leaves 40 by 40, which the checks below
  // look for.
  ASSERT_TRUE(SavePicture(file, Picture(80, 40)));
  FakeChooser(file.string(), 0);
  ASSERT_FALSE(DesktopGallery::ChooserCommand().empty());
  DesktopGallery gallery;
  std::vector<std::string> selected;
  std::vector<std::pair<int, int>> loaded;
  gallery.onImageSelect.AddListener([&](const std::string& path, int) { selected.push_back(path); });
  gallery.onImageLoad.AddListener([&](const std::string&, const Picture& p, int) {
    loaded.push_back({p.width, p.height});
  });
  gallery.BrowseImage(true, 1.0f);
  ASSERT_TRUE(test::PollUntil([&] {
    // The wait has to call Poll itself, since the events are sent from there.
    gallery.Poll();
    return !loaded.empty();
  }));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_NE(selected[0], file.string()) << "the cut copy, not the original";
  EXPECT_EQ(LoadPicture(selected[0]).picture.width, 40);
  EXPECT_EQ(loaded[0], (std::pair<int, int>{40, 40}));
  std::ifstream args(bin / "args");
  std::string first;
  std::getline(args, first);
  EXPECT_EQ(first, "--file-selection");
}

TEST_F(DesktopGalleryTest, ACancelOrAFileThatIsNoPictureSendsNothing) {
  const auto text = pictures / "notes.png";
  std::ofstream(text) << "not a picture";
  // The first case is a cancel, with no answer and status 1; the second is a successful choice of
  // a file that does not decode as a picture.
  for (const auto& [answer, status] : {std::pair<std::string, int>{"", 1}, {text.string(), 0}}) {
    FakeChooser(answer, status);
    DesktopGallery gallery;
    int events = 0;
    gallery.onImageSelect.AddListener([&](const std::string&, int) { ++events; });
    gallery.BrowseImage(false, 1.0f);
    // The script creates this file when it runs, so its presence shows that the chooser was
    // started. It is removed afterwards so that the second case waits for its own run.
    ASSERT_TRUE(test::PollUntil([&] { return std::filesystem::exists(bin / "args"); }));
    std::filesystem::remove(bin / "args");
    // Silence can only be checked over time: 50 polls with 2 ms between them leave at least 100 ms
    // for a wrong event to show up.
    for (int i = 0; i < 50; ++i) {
      gallery.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(events, 0) << answer;
  }
}

TEST(PicturesFolder, PngAndJpegFilesByName) {
  test::TempDir dir;
  // Only the last extension counts and its case does not: b.PNG is in, e.png.txt is out. The
  // contents are not looked at, as every file holds just an x.
  for (const char* name : {"b.PNG", "a.jpeg", "c.jpg", "d.gif", "e.png.txt"}) std::ofstream(dir / name) << "x";
  // A folder with a picture's name must not be listed.
  std::filesystem::create_directory(dir / "f.png");
  const auto found = DesktopGallery::PicturesIn(dir.path());
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].filename(), "a.jpeg");
  EXPECT_EQ(found[1].filename(), "b.PNG");
  EXPECT_EQ(found[2].filename(), "c.jpg");
  // The second argument caps the list: 2 of the 3 are returned.
  EXPECT_EQ(DesktopGallery::PicturesIn(dir.path(), 2).size(), 2u);
}

}  // namespace
}  // namespace slots
