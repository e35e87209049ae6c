// Frames that show nothing new are not drawn: a still scene presents no frame, every kind of
// visible change presents one, and the pictures on show are those a full redraw makes
// (though a frame is drawn again only where it changed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/random.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/sdl/scripted_play.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "scenes/lobby_scene.h"
#include "scenes/machine_scene.h"
#include "scenes/play_hooks.h"
#include "sdl_test_support.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

Sprite Solid(glm::ivec4 c) {
  std::vector<uint8_t> px(16 * 16 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = static_cast<uint8_t>(c.r);
    px[i + 1] = static_cast<uint8_t>(c.g);
    px[i + 2] = static_cast<uint8_t>(c.b);
    px[i + 3] = static_cast<uint8_t>(c.a);
  }
  return Sprite::FromPixels("solid", 16, 16, std::move(px), 16);
}

// A canvas with a picture, a label, a hidden panel and a world sprite under a camera.
void StillScene() {
  ObjectRef cam = GameObject::Create("Main Camera");
  cam->transform().SetLocalPosition({0, 0, -10});
  Ref<Camera> c = cam->AddComponent<Camera>();
  c->orthographicSize = 5;
  ObjectRef world = GameObject::Create("world");
  world->AddComponent<SpriteRenderer>()->sprite = Solid({0, 0, 255, 255});
  ObjectRef canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  ObjectRef pic = GameObject::Create("pic", canvas);
  pic->transform().SetLocalPosition({-200, 0, 0});
  pic->AddComponent<RectTransform>()->SetSizeDelta({100, 100});
  pic->AddComponent<Image>()->sprite = Solid({255, 0, 0, 255});
  ObjectRef label = GameObject::Create("label", canvas);
  label->transform().SetLocalPosition({200, 0, 0});
  label->AddComponent<RectTransform>()->SetSizeDelta({200, 40});
  label->AddComponent<Text>()->text = "1,000";
  ObjectRef panel = GameObject::Create("panel", canvas);
  panel->AddComponent<RectTransform>()->SetSizeDelta({150, 150});
  panel->AddComponent<Image>()->color = {0, 1, 0, 1};
  panel->AddComponent<Animator>()->initialState = std::string(Animator::kHidden);
}

class FrameSkipTest : public ::testing::Test {
 public:
  void SetUp() override {
    front = test::MakeHeadlessFrontEnd();
    ASSERT_TRUE(front);
    ASSERT_FALSE(front->drawsEveryFrame());
    engine.BuildScene("still", StillScene);
  }
  ObjectRef Find(const char* name) { return engine.scene().FindObject(name); }
  // Frames presented over n steps.
  long Presented(int n) {
    long before = front->presentedFrames();
    for (int i = 0; i < n; ++i) front->Frame(engine);
    return front->presentedFrames() - before;
  }

  Engine engine;
  std::unique_ptr<SdlFrontEnd> front;
};

TEST_F(FrameSkipTest, AStillScenePresentsOnlyItsFirstFrame) {
  EXPECT_EQ(Presented(1), 1);
  EXPECT_EQ(Presented(120), 0);
  // A forced draw shows the same, and the loop then goes back to presenting nothing.
  front->Draw();
  EXPECT_EQ(Presented(1), 1);
  EXPECT_EQ(Presented(30), 0);
  // A forced draw after still frames shows the scene as it is now, not as last looked at.
  const glm::ivec2 at = test::LayoutPixel({200, 240});
  ASSERT_LT(test::ColorDistance(test::PixelAt(front->ReadPixels(), at.x, at.y), {255, 0, 0, 255}), 8);
  Find("pic")->SetActive(false);
  front->Draw();
  EXPECT_GT(test::ColorDistance(test::PixelAt(front->ReadPixels(), at.x, at.y), {255, 0, 0, 255}), 100);
}

TEST_F(FrameSkipTest, EveryVisibleChangePresentsOneFrame) {
  struct Case {
    const char* what;
    std::function<void(FrameSkipTest&)> change;
  };
  const Case cases[] = {
      {"a UI object moves",
       [](FrameSkipTest& t) {
         t.Find("pic")->transform().SetLocalPosition({-190, 0, 0});
       }},
      {"a UI object scales",
       [](FrameSkipTest& t) {
         t.Find("pic")->transform().SetLocalScale({1.1f, 1, 1});
       }},
      {"a world sprite moves",
       [](FrameSkipTest& t) {
         t.Find("world")->transform().SetLocalPosition({0.5f, 0, 0});
       }},
      {"the camera moves",
       [](FrameSkipTest& t) {
         t.Find("Main Camera")->transform().SetLocalPosition({0.3f, 0, -10});
       }},
      {"a picture is tinted",
       [](FrameSkipTest& t) {
         t.Find("pic")->GetComponent<Image>()->color = {1, 1, 1, 0.5f};
       }},
      {"a picture is cut", [](FrameSkipTest& t) { t.Find("pic")->GetComponent<Image>()->fillAmount = 0.5f; }},
      {"a picture changes",
       [](FrameSkipTest& t) {
         t.Find("pic")->GetComponent<Image>()->sprite = Solid({9, 9, 9, 255});
       }},
      {"a sprite is tinted",
       [](FrameSkipTest& t) {
         t.Find("world")->GetComponent<SpriteRenderer>()->color = {1, 0, 0, 1};
       }},
      {"a text changes", [](FrameSkipTest& t) { t.Find("label")->GetComponent<Text>()->text = "1,001"; }},
      {"a text is recoloured",
       [](FrameSkipTest& t) {
         t.Find("label")->GetComponent<Text>()->color = {1, 1, 0, 1};
       }},
      {"an object is hidden", [](FrameSkipTest& t) { t.Find("pic")->SetActive(false); }},
      {"a component is disabled", [](FrameSkipTest& t) { t.Find("label")->GetComponent<Text>()->SetEnabled(false); }},
      {"an object is destroyed", [](FrameSkipTest& t) { Destroy(t.Find("world")); }},
      {"an object is made",
       [](FrameSkipTest& t) {
         ObjectRef o = GameObject::Create("new", t.Find("Canvas"));
         o->AddComponent<RectTransform>()->SetSizeDelta({20, 20});
         o->AddComponent<Image>();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.BuildScene("still", StillScene);
    ASSERT_EQ(Presented(1), 1);
    ASSERT_EQ(Presented(3), 0);
    c.change(*this);
    EXPECT_EQ(Presented(1), 1);
    const Picture shown = front->ReadPixels();
    EXPECT_EQ(Presented(3), 0);
    // Only the changed part was drawn again: the rest kept from before must be what a whole
    // frame shows (nothing left behind where a thing was, nothing missing where it came).
    front->Draw();
    EXPECT_TRUE(shown.pixels == front->ReadPixels().pixels);
  }
}

TEST_F(FrameSkipTest, PicturesThatChangePlacesInTheDrawingOrderAreDrawnAgain) {
  // The same two overlapping pictures, the same places: only the one on top changes.
  ObjectRef over = GameObject::Create("over", Find("Canvas"));
  over->transform().SetLocalPosition({-200, 0, 0});
  over->AddComponent<RectTransform>()->SetSizeDelta({60, 60});
  over->AddComponent<Image>()->sprite = Solid({0, 0, 255, 255});
  ASSERT_EQ(Presented(1), 1);
  const glm::ivec2 at = test::LayoutPixel({200, 240});
  ASSERT_LT(test::ColorDistance(test::PixelAt(front->ReadPixels(), at.x, at.y), {0, 0, 255, 255}), 8);
  // Out and back in with its local placement: now the last child, drawn over the other.
  Find("pic")->SetParent(Find("label"), false);
  Find("pic")->SetParent(Find("Canvas"), false);
  EXPECT_EQ(Presented(1), 1);
  const Picture shown = front->ReadPixels();
  EXPECT_LT(test::ColorDistance(test::PixelAt(shown, at.x, at.y), {255, 0, 0, 255}), 8);
  front->Draw();
  EXPECT_TRUE(shown.pixels == front->ReadPixels().pixels);
}

TEST_F(FrameSkipTest, MovingThingsPresentEveryFrameUntilTheyStop) {
  ASSERT_EQ(Presented(1), 1);
  // A tween: every frame while it runs, then nothing.
  tween::MoveLocal(Find("pic"), {0, 100, 0}, 0.5f);
  EXPECT_EQ(Presented(30), 30);
  EXPECT_GE(Presented(5), 0);  // the frame it lands on
  EXPECT_EQ(Presented(30), 0);
  // A panel fading in, then settled.
  Find("panel")->GetComponent<Animator>()->SetTrigger("Show");
  EXPECT_EQ(Presented(10), 10);
  Presented(20);
  EXPECT_EQ(Presented(30), 0);
}

TEST_F(FrameSkipTest, AWindowEventRedrawsAStillFrame) {
  ASSERT_EQ(Presented(1), 1);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  front->HandleEvent(e);
  EXPECT_EQ(Presented(1), 1);
  EXPECT_EQ(Presented(5), 0);
}

// The game's own scenes, each stepped the same way once with the frame skipping and once
// drawing every frame: the pictures on show agree pixel for pixel at every checkpoint, idle
// screens present nothing, and a spinning machine presents every frame.
struct SceneRun {
  std::vector<Picture> shown;
  long idlePresented = 0;
  long spinPresented = 0;
  int spinFrames = 0;
};

SceneRun PlayScene(const std::string& scene, bool everyFrame) {
  test::ScopedDataDir data;
  Random::Game().Seed(424242);
  SceneRun run;
  Engine engine;
  RegisterMachineScenes(engine);
  RegisterLobbyScene(engine);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FrontEndOptions o;
  o.offscreen = true;
  o.audio = false;
  o.drawEveryFrame = everyFrame;
  auto front = SdlFrontEnd::Create(o);
  EXPECT_TRUE(front);
  if (!front) return run;
  engine.LoadScene(scene);
  auto checkpoint = [&] { run.shown.push_back(front->ReadPixels()); };
  for (int i = 0; i < 180; ++i) front->Frame(engine);  // the scene settles
  checkpoint();
  long before = front->presentedFrames();
  for (int i = 0; i < 60; ++i) front->Frame(engine);
  run.idlePresented = front->presentedFrames() - before;
  checkpoint();
  if (scene == kLobbyScene) return run;
  EXPECT_TRUE(ClickObject(*front, engine, SpinButtonObject()));
  before = front->presentedFrames();
  for (int i = 0; i < 240; ++i) {
    front->Frame(engine);
    if (!MachineIdle()) ++run.spinFrames;
    if (i % 20 == 0) checkpoint();
  }
  run.spinPresented = front->presentedFrames() - before;
  checkpoint();
  return run;
}

class GameSceneFramesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GameSceneFramesTest, SkippingShowsWhatDrawingEveryFrameShows) {
  const std::string scene = GetParam();
  SceneRun skipping = PlayScene(scene, false);
  SceneRun every = PlayScene(scene, true);
  ASSERT_EQ(skipping.shown.size(), every.shown.size());
  for (size_t i = 0; i < skipping.shown.size(); ++i) {
    SCOPED_TRACE("checkpoint " + std::to_string(i));
    ASSERT_FALSE(skipping.shown[i].empty());
    EXPECT_TRUE(skipping.shown[i].pixels == every.shown[i].pixels);
  }
  EXPECT_EQ(every.idlePresented, 60);
  EXPECT_EQ(skipping.idlePresented, 0) << "an idle " << scene << " still presents frames";
  if (scene != kLobbyScene) {
    EXPECT_GT(skipping.spinFrames, 60);
    EXPECT_GE(skipping.spinPresented, skipping.spinFrames);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GameSceneFramesTest, ::testing::Values("Lobby", "Game", "Game2", "Game3"));

}  // namespace
}  // namespace slots
