// What the window's launch does ahead of or after its first frame still happens: the pictures
// decoded during the launch are the ones drawn, and the sound opened after the first frame
// takes over what already plays.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/sdl/front_end.h"
#include "platform/sdl/picture_prefetch.h"
#include "platform/widgets.h"
#include "sdl/sdl_test_support.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

Picture Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Picture p(w, h);
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    p.pixels[i] = r;
    p.pixels[i + 1] = g;
    p.pixels[i + 2] = b;
    p.pixels[i + 3] = 255;
  }
  return p;
}

ObjectRef AddUi(ObjectRef parent, glm::vec2 pos, glm::vec2 size, std::string name) {
  ObjectRef o = GameObject::Create(std::move(name), parent);
  o->transform().SetLocalPosition({pos, 0.0f});
  o->AddComponent<RectTransform>()->SetSizeDelta(size);
  return o;
}

class LaunchPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"shown", "under", "hidden", "off"}) {
      const bool blue = std::string(name) == "shown";
      ASSERT_TRUE(SavePicture(dir / (std::string(name) + ".png"), Solid(blue ? 64 : 8, 8, 0, 0, blue ? 255 : 90)));
    }
    resources::SetAssetRoot(dir.path());
  }
  void TearDown() override {
    sdl::DropPrefetched();
    resources::SetAssetRoot({});
  }
  std::string File(const char* name) const { return (dir / (std::string(name) + ".png")).string(); }

  // A canvas with a picture on show (and one under it), a hidden panel's picture and one on
  // an inactive object: only the first two are drawn at the first frame.
  void BuildScene() {
    engine.BuildScene("t", [] {
      ObjectRef canvas = GameObject::Create("Canvas");
      canvas->AddComponent<Canvas>();
      AddUi(canvas, {0, 0}, {800, 480}, "bg")->AddComponent<Image>()->sprite = resources::LoadSprite("shown");
      AddUi(canvas, {0, 0}, {8, 8}, "small")->AddComponent<Image>()->sprite = resources::LoadSprite("under");
      ObjectRef panel = AddUi(canvas, {0, 0}, {100, 100}, "panel");
      panel->AddComponent<Animator>()->initialState = std::string(Animator::kHidden);
      AddUi(panel, {0, 0}, {8, 8}, "in panel")->AddComponent<Image>()->sprite = resources::LoadSprite("hidden");
      ObjectRef off = AddUi(canvas, {0, 0}, {8, 8}, "off");
      off->AddComponent<Image>()->sprite = resources::LoadSprite("off");
      off->SetActive(false);
    });
  }

  test::TempDir dir;
  Engine engine;
};

TEST_F(LaunchPicturesTest, TheFirstFramesPicturesAreListedDecodedAndHandedOutOnce) {
  BuildScene();
  EXPECT_EQ(sdl::ScenePictureFiles(engine.scene()), (std::vector<std::string>{File("shown"), File("under")}));
  sdl::PrefetchPictures({File("under"), File("shown"), File("under")});
  EXPECT_EQ(sdl::PrefetchedLeft(), 2u);
  SDL_Surface* s = sdl::TakePrefetched(File("shown"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 64);
  SDL_FreeSurface(s);
  EXPECT_EQ(sdl::TakePrefetched(File("shown")), nullptr);   // once
  EXPECT_EQ(sdl::TakePrefetched(File("hidden")), nullptr);  // never asked for
  EXPECT_EQ(sdl::PrefetchedLeft(), 1u);
  sdl::DropPrefetched();
  EXPECT_EQ(sdl::PrefetchedLeft(), 0u);
}

TEST_F(LaunchPicturesTest, TheFirstFrameDrawsThePicturesDecodedAhead) {
  BuildScene();
  sdl::PrefetchPictures(sdl::ScenePictureFiles(engine.scene()));
  auto front = test::MakeHeadlessFrontEnd();
  ASSERT_TRUE(front);
  ASSERT_TRUE(front->Frame(engine));
  EXPECT_EQ(sdl::PrefetchedLeft(), 0u);  // the texture cache took both
  const Picture p = front->ReadPixels();
  EXPECT_EQ(test::PixelAt(p, 100, 100), glm::ivec4(0, 0, 255, 255));
}

TEST(LaunchComposeCacheTest, XlibIsPointedAtAPrivateFolderUnlessThePlayerChoseOne) {
  test::TempDir dir;
  struct Restore {
    const char* before = std::getenv("XCOMPOSECACHE");
    std::string kept = before ? before : "";
    ~Restore() {
      if (before)
        setenv("XCOMPOSECACHE", kept.c_str(), 1);
      else
        unsetenv("XCOMPOSECACHE");
    }
  } restore;
  unsetenv("XCOMPOSECACHE");
  CacheComposeTableIn(dir / "compose-cache");
  if (geteuid() == 0) {  // Xlib keeps no cache for root: nothing is set or made
    EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "compose-cache"));
    return;
  }
  ASSERT_NE(std::getenv("XCOMPOSECACHE"), nullptr);
  EXPECT_EQ(std::string(std::getenv("XCOMPOSECACHE")), (dir / "compose-cache").string());
  // Xlib writes its cache only into a folder nobody else may write to.
  EXPECT_EQ(std::filesystem::status(dir / "compose-cache").permissions(), std::filesystem::perms::owner_all);
  setenv("XCOMPOSECACHE", "/the/players/own", 1);
  CacheComposeTableIn(dir / "other");
  EXPECT_EQ(std::string(std::getenv("XCOMPOSECACHE")), "/the/players/own");
  EXPECT_FALSE(std::filesystem::exists(dir / "other"));
}

TEST(LaunchBusTest, TheBusLaunchIsSkippedOnlyWhenItCannotSucceed) {
  const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR", "PATH"};
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved;
  for (const char* n : names) saved.push_back({n, std::getenv(n) != nullptr, std::getenv(n) ? std::getenv(n) : ""});
  struct Restore {
    std::vector<Saved>& saved;
    ~Restore() {
      for (const Saved& v : saved) {
        if (v.had)
          setenv(v.name.c_str(), v.value.c_str(), 1);
        else
          unsetenv(v.name.c_str());
      }
    }
  } restore{saved};
  test::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "run");
  const bool systemHasOne = access("/usr/bin/dbus-launch", X_OK) == 0;
  const auto fresh = [&] {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DISPLAY", ":99", 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("PATH", (dir / "bin").c_str(), 1);
  };

  fresh();  // nothing could answer: an address that fails at once
  EXPECT_EQ(SkipHopelessBusLaunch(), !systemHasOne);
  if (!systemHasOne) {
    EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "disabled:");
  }

  fresh();  // a bus of the player's own
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
  EXPECT_FALSE(SkipHopelessBusLaunch());
  EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "unix:path=/run/user/1000/bus");

  fresh();  // the user session's bus
  std::ofstream(dir / "run" / "bus") << "";
  EXPECT_FALSE(SkipHopelessBusLaunch());
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  std::filesystem::remove(dir / "run" / "bus");

  fresh();  // dbus-launch on the PATH may start one
  std::ofstream(dir / "bin" / "dbus-launch") << "#!/bin/sh\n";
  std::filesystem::permissions(dir / "bin" / "dbus-launch", std::filesystem::perms::owner_all);
  EXPECT_FALSE(SkipHopelessBusLaunch());
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

  fresh();  // no display: libdbus launches nothing
  std::filesystem::remove(dir / "bin" / "dbus-launch");
  unsetenv("DISPLAY");
  EXPECT_FALSE(SkipHopelessBusLaunch());
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
}

// An off-screen front end whose sound opens on a worker after its first frame, handed over by
// the steps of `engine`.
std::unique_ptr<SdlFrontEnd> FrontEndWithSoundAfterFirstFrame(Engine& engine) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FrontEndOptions o;
  o.offscreen = true;
  o.audioAfterFirstFrame = true;
  auto front = SdlFrontEnd::Create(o);
  if (front) front->HandSoundOverIn(engine);
  return front;
}

TEST(LaunchAudioTest, SoundOpenedAfterTheFirstFrameTakesOverTheMusicPlaying) {
  Engine engine;
  test::TempDir dir;
  AudioClip clip = AudioClip::FromWavFile(test::WriteWav(dir / "music.wav", 0.5f).string());
  ASSERT_TRUE(clip);
  auto front = FrontEndWithSoundAfterFirstFrame(engine);
  ASSERT_TRUE(front);
  engine.BuildScene("lobby", [&] {
    Ref<AudioSource> music = GameObject::Create("music")->AddComponent<AudioSource>();
    music->clip = clip;
    music->loop = true;
    music->playOnAwake = true;
  });
  EXPECT_FALSE(front->audioOpen());
  ASSERT_NE(AudioRecorder(), nullptr);
  EXPECT_EQ(AudioRecorder()->Count(RecordingAudioBackend::Kind::Play), 1);  // the music started unheard
  ASSERT_TRUE(front->Frame(engine));  // the first frame: its step comes before it is shown
  EXPECT_FALSE(front->audioOpen());
  // Then the device opens on a worker and a step hands the sound over: at the latest the
  // kAudioWaitFrames-th.
  for (int i = 0; i < kAudioWaitFrames && !front->audioOpen(); ++i) front->Frame(engine);
  ASSERT_TRUE(front->audioOpen());
  EXPECT_EQ(AudioRecorder(), nullptr);
  EXPECT_EQ(Mix_Playing(-1), 1);  // the music, now heard
  PlayClipAtPoint(clip, glm::vec3(0.0f));
  EXPECT_EQ(Mix_Playing(-1), 2);
  front.reset();
  EXPECT_NE(AudioRecorder(), nullptr);
}

TEST(LaunchAudioTest, AFrontEndClosedBeforeItsFirstFrameLeavesTheSoundClosed) {
  Engine engine;
  auto front = FrontEndWithSoundAfterFirstFrame(engine);
  ASSERT_TRUE(front);
  front.reset();
  engine.Step();  // the hook outlives the front end and does nothing
  EXPECT_NE(AudioRecorder(), nullptr);
  auto again = test::MakeHeadlessFrontEnd();  // the device can be opened again
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->audioOpen());
}

}  // namespace
}  // namespace slots
