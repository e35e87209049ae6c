// GifImage: frame order, looping, the fade-out, skipped entries and empty folders.
#include "effects/gif_image.h"

#include <gtest/gtest.h>

#include "platform/engine.h"

namespace slots {
namespace {

// Each picture is named after its index, so a test can read the order of play from sprite names
// alone.
Sprite Frame(int i) { return Sprite::FromPixels(std::to_string(i), 1, 1, {0, 0, 0, 255}); }

std::vector<Sprite> Frames(int n) {
  std::vector<Sprite> frames;
  for (int i = 0; i < n; ++i) frames.push_back(Frame(i));
  return frames;
}

// One entry per change of picture; alpha and game time are those at the first look that saw it.
struct Shown {
  std::string name;
  float alpha;
  double time;
};

class GifImageTest : public ::testing::Test {
 protected:
  // An object with an Image and a GifImage playing `frames`, started by the scene.
  void Play(std::vector<Sprite> frames, bool loop, int from, bool blurHide, std::string gifPath = {}) {
    // The fields are filled inside the build callback, so they are in place by the time the
    // component starts.
    engine_.BuildScene("Gif", [&] {
      object_ = GameObject::Create("Fx");
      image_ = object_->AddComponent<Image>();
      gif_ = object_->AddComponent<GifImage>();
      gif_->gifPath = gifPath;
      gif_->lstSprite = std::move(frames);
      gif_->loop = loop;
      gif_->from = from;
      gif_->blurHide = blurHide;
    });
  }
  // Records every change of the shown picture for `seconds`.
  std::vector<Shown> Watch(float seconds) {
    std::vector<Shown> seen;
    const auto look = [&] {
      // An image without a sprite gives an empty name and is not recorded, and a picture that
      // stays up over several steps gives one entry.
      const std::string name = image_->sprite ? image_->sprite.name() : "";
      if (!name.empty() && (seen.empty() || seen.back().name != name))
        seen.push_back({name, image_->color.a, Time::timeAsDouble()});
    };
    // Looks once before stepping, so a picture already shown by the start is not missed.
    look();
    for (float t = 0; t < seconds; t += Engine::kDefaultStep) {
      engine_.Step();
      if (!object_->activeSelf()) break;
      look();
    }
    return seen;
  }
  static std::vector<std::string> Names(const std::vector<Shown>& seen) {
    std::vector<std::string> names;
    for (const Shown& s : seen) names.push_back(s.name);
    return names;
  }

  // Declared first and so destroyed last, after the references below it.
  Engine engine_;
  ObjectRef object_;
  Ref<Image> image_;
  Ref<GifImage> gif_;
};

TEST_F(GifImageTest, LoopsFromTheChosenFrame) {
  Play(Frames(8), true, 3, false);
  std::vector<std::string> names = Names(Watch(1.0f));
  // The first pass begins at 0 whatever `from` is; only the restart after 7 goes to 3.
  const std::vector<std::string> want = {"0", "1", "2", "3", "4", "5", "6", "7", "3",
                                         "4", "5", "6", "7", "3", "4", "5", "6", "7"};
  // One second may show more pictures than listed, so the surplus is cut before comparing.
  ASSERT_GE(names.size(), want.size());
  names.resize(want.size());
  EXPECT_EQ(names, want);
}

TEST_F(GifImageTest, WithoutLoopTheLastFrameStays) {
  Play(Frames(3), false, 0, false);
  EXPECT_EQ(Names(Watch(1.0f)), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_FALSE(gif_->gif);
  EXPECT_TRUE(object_->activeSelf());
}

TEST_F(GifImageTest, BlurHideFadesOverTheLastTenFramesThenHides) {
  Play(Frames(15), true, 0, true);
  const auto seen = Watch(2.0f);
  // Looping is on, yet each frame appears once: the fade ends play after a single pass.
  ASSERT_EQ(seen.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    // Frame 5 still gives 10 / 10 = 1, frame 6 is the first to dim at 0.9, and frame 14 ends at
    // 0.1.
    const float want = i < 5 ? 1.0f : (15 - i) / 10.0f;
    EXPECT_NEAR(seen[static_cast<size_t>(i)].alpha, want, 1e-6f) << "frame " << i;
  }
  EXPECT_FALSE(object_->activeSelf());
}

TEST_F(GifImageTest, BlurHideOnFewFramesFadesFromTheSecond) {
  Play(Frames(4), true, 0, true);
  const auto seen = Watch(1.0f);
  ASSERT_EQ(seen.size(), 4u);
  // The fade counts the frames left, (4 - i) / 10, so alpha drops from 1 straight to 0.3; the
  // first frame stays opaque instead of taking 0.4.
  const float want[] = {1.0f, 0.3f, 0.2f, 0.1f};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(seen[i].alpha, want[i], 1e-6f) << i;
  EXPECT_FALSE(object_->activeSelf());
}

TEST_F(GifImageTest, AMissingEntryIsSkippedWithoutAWait) {
  Play({Frame(0), Sprite(), Frame(2)}, false, 0, false);
  const auto seen = Watch(0.5f);
  ASSERT_EQ(Names(seen), (std::vector<std::string>{"0", "2"}));
  // One frame's wait separates the two pictures; a wait on the empty entry would make it 0.1.
  EXPECT_NEAR(seen[1].time - seen[0].time, 0.05, 1e-4);
}

TEST_F(GifImageTest, AFolderWithoutPicturesStartsNothing) {
  Play({}, true, 0, false, "no/such/folder/");
  EXPECT_FALSE(gif_->gif);
  EXPECT_TRUE(gif_->lstSprite.empty());
  Watch(0.2f);
  EXPECT_FALSE(image_->sprite);
}

TEST_F(GifImageTest, ChangeAnphaKeepsTheColour) {
  Play(Frames(2), true, 0, false);
  // Three different channel values, so a mixed-up or overwritten channel would fail the
  // comparison.
  image_->color = Color(0.2f, 0.4f, 0.6f, 1.0f);
  gif_->ChangeAnpha(0.5f);
  EXPECT_EQ(image_->color, Color(0.2f, 0.4f, 0.6f, 0.5f));
}

}  // namespace
}  // namespace slots
