// The lobby's components: scene loading by the buttons, the back key, the snapping list and
// the screen adaptation of cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string_view>

#include "lobby/load_resources.h"
#include "lobby/lobby_manager.h"
#include "lobby/screen_adaptation.h"
#include "lobby/snap_scroll.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

// Checks lobby behaviour headlessly: a test builds a scene in a callback, keeps references to the
// objects made there, advances frames by hand with Step or Advance and then reads component state.
// The base fixture supplies an engine and the target scenes; fixtures derived from it add a list
// or a pixelated view through their own Build. For the snapping list the order is Build, then
// SpawnData, which measures the pitch and arms the list, then AddItem, then frames. Screen size,
// input and the asset root are reached through static or free functions rather than the engine, so
// several tests put them back at their end. Expected numbers are mostly one frame of easing worked
// out from kDt.
constexpr float kDt = 1.0f / 60.0f;

// A PNG signature and an 8 × 8 header chunk: all a headless load reads.
constexpr std::string_view kPngHeader{"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x08\0\0\0\x08\x08\x06\0\0\0\0\0\0\0", 33};

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The builders run later, when a scene is loaded, so each captures its name pointer by value;
    // a reference would dangle once the loop ends. The pointer itself stays valid because it
    // refers to a string literal.
    for (const char* name : {"Game", "Game2", "Game3"})
      engine.RegisterScene(name, [name] { GameObject::Create(std::string("in ") + name); });
  }
  // Derived fixtures hold their references in their own members, which C++ destroys before this
  // base member, so those references go before the engine does.
  Engine engine;
};

// --- scene loading ---------------------------------------------------------------------------------

struct LoadCase {
  // Also used as the test's name suffix, so it must be unique within the table and hold only
  // characters that gtest accepts in names.
  const char* operation;
  const char* scene;
};

class SceneLoadTest : public LobbyTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SceneLoadTest, OperationLoadsItsScene) {
  // All three components sit on one object, so the message reaches whichever of them knows the
  // operation; the table need not say which.
  engine.BuildScene("Lobby", [] {
    ObjectRef o = GameObject::Create("lobby");
    o->AddComponent<LobbyManager>();
    o->AddComponent<LoadButton>();
    o->AddComponent<TestButtom>();
  });
  engine.scene().FindObject("lobby")->SendMessage(GetParam().operation);
  // No Step comes between the message and this check: the load must be complete when SendMessage
  // returns.
  EXPECT_EQ(engine.scene().name(), GetParam().scene);
}

// The numbers are shifted against the scene names: LoadGame1 opens Game2, LoadGame2 opens Game3
// and LoadGame3 wraps round to Game.
INSTANTIATE_TEST_SUITE_P(Operations, SceneLoadTest,
                         ::testing::Values(LoadCase{"LoadGame1", "Game2"}, LoadCase{"LoadGame2", "Game3"},
                                           LoadCase{"LoadGame3", "Game"}, LoadCase{"Sceneload", "Game"},
                                           LoadCase{"IveBeenClicked", "Game"}),
                         [](const auto& tc) { return std::string(tc.param.operation); });

TEST_F(LobbyTest, BackKeyQuitsAtOnce) {
  engine.BuildScene("Lobby", [] { GameObject::Create("lobby")->AddComponent<LobbyManager>(); });
  // A frame without the key first shows that the quit request comes from Escape and not from the
  // component merely running.
  engine.Step();
  EXPECT_FALSE(Application::quitRequested());
  Input::PressKey(Key::Escape);
  engine.Step();
  EXPECT_TRUE(Application::quitRequested());
}

// A missing path loads nothing and does not stop the paths after it: their pictures are in
// the cache once the component is created (still there when the files are gone).
TEST_F(LobbyTest, PreloadingSkipsMissingPathsAndWarmsTheOthers) {
  test::TempDir root{"slots-assets"};
  resources::SetAssetRoot(root.path());
  std::filesystem::create_directories(root / "Reels");
  for (const char* name : {"Reels/00.png", "Reels/01.png"}) test::WriteFile(root / name, kPngHeader);
  engine.BuildScene("Lobby", [] {
    // The paths are assigned after AddComponent has returned, so the component can read them only
    // at a later point of its start.
    GameObject::Create("preload")->AddComponent<LoadResources>()->resourcePath = {"no/such/folder", "ui/nothing",
                                                                                  "Reels/"};
  });
  engine.Step();
  // With the folder gone, the two pictures counted next can come only from the cache.
  std::filesystem::remove_all(root / "Reels");
  EXPECT_EQ(resources::LoadAll("Reels/").size(), 2u);
  EXPECT_TRUE(resources::LoadAll("no/such/folder").empty());
  // The root outlives this test's engine, so it is cleared before the temporary directory goes out
  // of scope.
  resources::SetAssetRoot({});
}

// --- the snapping list ---------------------------------------------------------------------------------

class SnapScrollTest : public LobbyTest {
 protected:
  // A canvas with a horizontal list: the marker at the list's centre, the content under it.
  void Build(StyleList style) {
    // Fills the fixture's list, item and snap as a side effect; a second Build in the same test
    // points them at the new scene's objects.
    engine.BuildScene("Lobby", [this, style] {
      ObjectRef canvas = GameObject::Create("Canvas");
      canvas->AddComponent<Canvas>();
      list = GameObject::Create("list", canvas);
      list->AddComponent<RectTransform>()->SetSizeDelta({800, 300});
      Ref<ScrollRect> sr = list->AddComponent<ScrollRect>();
      ObjectRef content = GameObject::Create("content", list);
      sr->content = content->AddComponent<RectTransform>();
      ObjectRef marker = GameObject::Create("marker", list);
      item = GameObject::Create("item", list);
      // The fractions are there to tell truncation from rounding: 240.7 must count as 240, not
      // 241, and 300.9 as 300.
      item->AddComponent<RectTransform>()->SetSizeDelta({240.7f, 300.9f});
      // The template stays inactive; AddItem switches on each copy it makes.
      item->SetActive(false);
      snap = list->AddComponent<SnapScroll>();
      snap->styleList = style;
      snap->centerFrame = marker->AddComponent<RectTransform>();
      snap->itemSpawn = item;
    });
  }

  // Call it after SpawnData: the list places the copy at its index times the pitch measured there,
  // so horizontal items land at 0, 290, 580. The scale is set before the list receives the copy.
  ObjectRef AddItem(float scale = 0.9f) {
    ObjectRef copy = Instantiate(item, {}, false);
    copy->SetActive(true);
    copy->transform().SetLocalScale(glm::vec3(scale));
    snap->AddItem(copy);
    return copy;
  }

  // Reads through ScrollPanel, so it needs SpawnData first, or a test that sets ScrollPanel
  // itself.
  float ContentX() const { return snap->ScrollPanel->anchoredPosition().x; }

  ObjectRef list, item;
  Ref<SnapScroll> snap;
};

// Records the named call "Selected" an item receives.
class SelectedProbe : public ComponentOf<SelectedProbe> {
 public:
  int calls = 0;
  bool Call(std::string_view operation, const Arg& arg) override {
    if (operation != "Selected") return false;
    EXPECT_EQ(arg.kind, Arg::Kind::Int);
    EXPECT_EQ(arg.i, 0);
    ++calls;
    return true;
  }
};

TEST_F(SnapScrollTest, SpawnDataPreparesAnEmptyListAndMeasuresThePitch) {
  Build(StyleList::Horizontal);
  ObjectRef a = GameObject::Create("a"), b = GameObject::Create("b"), c = GameObject::Create("c");
  snap->lstObj = {a, b, c};
  // The 7 creates no items: the list is empty afterwards. The frame that follows lets the
  // destroyed objects be swept, after which their references test false.
  snap->SpawnData(7);
  engine.Step();
  EXPECT_TRUE(a);  // item 0 stays
  EXPECT_FALSE(b);
  EXPECT_FALSE(c);
  EXPECT_TRUE(snap->lstObj.empty());
  EXPECT_TRUE(snap->distance.empty());
  EXPECT_EQ(snap->bttnDistance, 50 + 240);  // the width truncated
  EXPECT_TRUE(snap->RectPanel->horizontal);
  EXPECT_FALSE(snap->RectPanel->vertical);
  EXPECT_TRUE(snap->ScrollPanel == snap->RectPanel->content);
  EXPECT_TRUE(snap->enable);

  Build(StyleList::Vertical);
  // Even a count of 0 measures the pitch, since it comes from the template; a vertical list takes
  // the height, 50 + 300 = 350.
  snap->SpawnData(0);
  EXPECT_EQ(snap->bttnDistance, 50 + 300);
  EXPECT_TRUE(snap->RectPanel->vertical);
  EXPECT_FALSE(snap->RectPanel->horizontal);
}

TEST_F(SnapScrollTest, IdleUntilSpawnData) {
  Build(StyleList::Horizontal);
  // SpawnData would normally set this; the test does it by hand so that the content can be moved
  // and read while the list is still idle.
  snap->ScrollPanel = list->GetComponent<ScrollRect>()->content;
  snap->ScrollPanel->SetAnchoredPosition({100, 0});
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(ContentX(), 100.0f);
}

TEST_F(SnapScrollTest, AnEmptyListEasesTheContentTowardZeroWhileThePointerIsUp) {
  Build(StyleList::Horizontal);
  snap->SpawnData(3);
  snap->ScrollPanel->SetAnchoredPosition({100, 20});
  engine.Step(kDt);
  // One frame covers kDt * 5 = 1/12 of the way to zero: 100 - 8.33 = 91.67. The other axis is left
  // alone.
  EXPECT_NEAR(ContentX(), 100.0f - 100.0f * kDt * 5.0f, 1e-3f);
  EXPECT_FLOAT_EQ(snap->ScrollPanel->anchoredPosition().y, 20.0f);
  EXPECT_EQ(snap->Selected, 0);
  EXPECT_FLOAT_EQ(snap->minDistance, 0.0f);
  Input::SetMouseButton(0, true);
  const float held = ContentX();
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(ContentX(), held);
  Input::SetMouseButton(0, false);
}

TEST_F(SnapScrollTest, TheNearestItemGrowsTheOthersShrinkAndTheContentEasesToIt) {
  Build(StyleList::Horizontal);
  snap->SpawnData(3);
  ObjectRef first = AddItem(), second = AddItem(), third = AddItem();
  EXPECT_FLOAT_EQ(second->transform().localPosition().x, 290.0f);
  EXPECT_FLOAT_EQ(third->transform().localPosition().x, 580.0f);
  // The items then lie at -250, 40 and 330 from the marker, so index 1 is nearest by a clear
  // margin.
  snap->ScrollPanel->SetAnchoredPosition({-250, 0});  // the second item 40 from the marker
  second->AddComponent<SelectedProbe>();
  engine.Step(kDt);
  EXPECT_EQ(snap->Selected, 1);
  EXPECT_EQ(snap->minButtonNum, 1);
  EXPECT_FLOAT_EQ(snap->minDistance, 40.0f);
  EXPECT_EQ(second->GetComponent<SelectedProbe>()->calls, 1);
  // The step is itself interpolated: 0.0085 + 0.8915 / 120 is about 0.0159, so in one frame the
  // nearest item goes from 0.9 to 0.9159 and the others to 0.8841.
  const float step = 0.0085f + (0.9f - 0.0085f) * kDt * 0.5f;
  EXPECT_NEAR(second->transform().localScale().x, 0.9f + step, 1e-5f);
  EXPECT_NEAR(first->transform().localScale().x, 0.9f - step, 1e-5f);
  // A twelfth of the remaining -40 is -3.33, which gives -253.33.
  EXPECT_NEAR(ContentX(), -250.0f + (-290.0f + 250.0f) * kDt * 5.0f, 1e-3f);
  engine.Advance(5.0f, kDt);
  EXPECT_NEAR(ContentX(), -290.0f, 0.5f);
  // Growth has to stop: 300 frames at about 0.0159 each would add more than 4, yet the scale must
  // end between 1.0 and 1.03.
  EXPECT_GT(second->transform().localScale().x, 1.0f);
  EXPECT_LT(second->transform().localScale().x, 1.03f);
  EXPECT_LT(first->transform().localScale().x, 0.85f);
  EXPECT_LT(third->transform().localScale().x, 0.85f);
}

// A click on a side card or an arrow key brings that card to the middle; Enter plays it.
TEST_F(SnapScrollTest, BringEasesAnotherItemToTheMarkerAndTheKeysUseIt) {
  Build(StyleList::Horizontal);
  snap->SpawnData(3);
  AddItem();
  AddItem();
  AddItem();
  engine.Advance(1.0f, kDt);
  EXPECT_EQ(snap->Selected, 0);
  snap->Bring(2);
  engine.Advance(4.0f, kDt);
  EXPECT_EQ(snap->Selected, 2);
  // Card 2 is at the marker when the content has moved back by two pitches, 2 * 290 = 580.
  EXPECT_NEAR(ContentX(), -580.0f, 0.5f);
  snap->Bring(7);  // no such card
  engine.Advance(1.0f, kDt);
  EXPECT_EQ(snap->Selected, 2);

  Ref<LobbyManager> lobby = list->AddComponent<LobbyManager>();
  lobby->cards = snap;
  // Parallel to the cards: the selected index picks the scene, so card 1 leads to Game2.
  lobby->cardScenes = {"Game", "Game2", "Game3"};
  Input::PressKey(Key::Left);
  engine.Step(kDt);
  // Released after a single frame, so the key is not held down during the four seconds of easing.
  Input::ReleaseKey(Key::Left);
  engine.Advance(4.0f, kDt);
  EXPECT_EQ(snap->Selected, 1);
  Input::PressKey(Key::Enter);
  engine.Step(kDt);
  Input::ReleaseKey(Key::Enter);
  engine.Step(kDt);
  EXPECT_EQ(engine.scene().name(), "Game2");
}

TEST_F(SnapScrollTest, VerticalListsSnapUpward) {
  Build(StyleList::Vertical);
  snap->SpawnData(3);
  AddItem();
  ObjectRef second = AddItem();
  EXPECT_FLOAT_EQ(second->transform().localPosition().y, -350.0f);
  // Content moves up while items go down: the second item is at -350 + 300 = -50 and the first at
  // 300, so the second wins and the content settles at +350.
  snap->ScrollPanel->SetAnchoredPosition({0, 300});
  engine.Advance(5.0f, kDt);
  EXPECT_EQ(snap->Selected, 1);
  EXPECT_NEAR(snap->ScrollPanel->anchoredPosition().y, 350.0f, 0.5f);
}

TEST_F(SnapScrollTest, TiesSelectBothAndEndOnTheHigherIndex) {
  Build(StyleList::Horizontal);
  snap->SpawnData(2);
  ObjectRef a = AddItem(), b = AddItem();
  a->AddComponent<SelectedProbe>();
  b->AddComponent<SelectedProbe>();
  // The items lie at -145 and 290 - 145 = 145, values a float holds exactly, so the distances are
  // truly equal. Both items receive the call, and Selected keeps the later index.
  snap->ScrollPanel->SetAnchoredPosition({-145, 0});  // both 145 from the marker
  engine.Step(kDt);
  EXPECT_EQ(a->GetComponent<SelectedProbe>()->calls, 1);
  EXPECT_EQ(b->GetComponent<SelectedProbe>()->calls, 1);
  EXPECT_EQ(snap->Selected, 1);
}

TEST_F(SnapScrollTest, AGoneItemStopsTheFrameBeforeAnySelection) {
  Build(StyleList::Horizontal);
  snap->SpawnData(2);
  ObjectRef a = AddItem(), b = AddItem();
  snap->ScrollPanel->SetAnchoredPosition({-280, 0});
  Destroy(a);
  engine.Step(kDt);  // swept at the end of this frame
  // Taken after the sweep, so they are the baseline for a frame in which the list holds a dead
  // entry. The content is still short of b's resting place at -290, so a frame that went on to
  // select would move it.
  const float x = ContentX();
  const glm::vec3 scale = b->transform().localScale();
  engine.Step(kDt);
  EXPECT_FLOAT_EQ(ContentX(), x);
  EXPECT_EQ(b->transform().localScale(), scale);
}

// --- screen adaptation ---------------------------------------------------------------------------------

struct AspectCase {
  int w, h;
  float size;
};

class ResetAspectTest : public LobbyTest, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(ResetAspectTest, OrthographicKeepsTheReferenceWidthVisible) {
  // Set before the scene is built, because the camera is checked straight after BuildScene without
  // a Step.
  Screen::SetSize(GetParam().w, GetParam().h);
  Ref<Camera> cam;
  engine.BuildScene("t", [&cam] {
    ObjectRef o = GameObject::Create("cam");
    cam = o->AddComponent<Camera>();
    cam->orthographicSize = 5.0f;
    o->AddComponent<ResetAspect>()->projection = CameraProjection::Orthographic;
  });
  EXPECT_FLOAT_EQ(cam->orthographicSize, GetParam().size);
  Screen::SetSize(800, 480);
}

// The expected size is 5 * (800 / 480) / (w / h): 4.6875 for 1920x1080 and 6.25 for 1024x768. The
// last expression starts with 5.0f, which keeps its divisions out of integer arithmetic.
INSTANTIATE_TEST_SUITE_P(Screens, ResetAspectTest,
                         ::testing::Values(AspectCase{1920, 1080, 4.6875f}, AspectCase{800, 480, 5.0f},
                                           AspectCase{1024, 768, 5.0f * 800 / 480 * 768 / 1024}),
                         [](const auto& tc) { return std::to_string(tc.param.w) + "x" + std::to_string(tc.param.h); });

TEST_F(LobbyTest, PerspectiveAtTheReferenceAspectKeepsItsFieldOfView) {
  Ref<Camera> wide, reference;
  engine.BuildScene("t", [&] {
    auto make = [](float aspect) {
      ObjectRef o = GameObject::Create("cam");
      Ref<Camera> c = o->AddComponent<Camera>();
      c->orthographic = false;
      c->fieldOfView = 60.0f;
      // Each camera gets its own aspect, so the result does not hang on the screen size.
      c->SetAspect(aspect);
      o->AddComponent<ResetAspect>()->projection = CameraProjection::Perspective;
      return c;
    };
    reference = make(1.4f);
    wide = make(2.8f);
  });
  EXPECT_NEAR(reference->fieldOfView, 60.0f, 1e-3f);
  // Twice as wide: the same horizontal view needs a narrower vertical one.
  float expected = 2.0f * std::atan(std::tan(30.0f * 0.017453292f) / 2.0f) * 57.29578f;
  // Half of tan 30 is 0.2887, whose angle is 16.1 degrees, so the field of view drops from 60 to
  // about 32.2.
  EXPECT_NEAR(wide->fieldOfView, expected, 1e-3f);
}

// On a screen where a correction would show, the scene's camera on another object is left as
// it was, and the object gets no camera of its own.
TEST_F(LobbyTest, ResetAspectWithoutACameraDoesNothing) {
  // Here an orthographic size of 5 would become 4.6875, so a correction applied to the wrong
  // camera would be noticed.
  Screen::SetSize(1920, 1080);
  Ref<Camera> other;
  ObjectRef bare;
  engine.BuildScene("t", [&] {
    other = GameObject::Create("cam")->AddComponent<Camera>();
    other->orthographicSize = 5.0f;
    other->fieldOfView = 60.0f;
    bare = GameObject::Create("no camera");
    for (CameraProjection p : {CameraProjection::Orthographic, CameraProjection::Perspective})
      bare->AddComponent<ResetAspect>()->projection = p;
  });
  engine.Step();
  EXPECT_EQ(other->orthographicSize, 5.0f);
  EXPECT_EQ(other->fieldOfView, 60.0f);
  EXPECT_FALSE(bare->GetComponent<Camera>());
  Screen::SetSize(800, 480);
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  // These halves are exact in binary, so they are real ties: 400.5 goes down to 400 while 401.5
  // goes up to 402.
  const std::pair<float, int> cases[] = {{400.5f, 400}, {401.5f, 402}, {0.5f, 0},   {1.5f, 2}, {2.4f, 2},
                                         {2.6f, 3},     {-0.5f, 0},    {-1.5f, -2}, {7.0f, 7}};
  for (auto [x, n] : cases) EXPECT_EQ(RoundHalfEven(x), n) << x;
}

class PixelationTest : public LobbyTest {
 protected:
  void Build(glm::vec2 size, float scale) {
    engine.BuildScene("t", [&, size, scale] {
      cam = GameObject::Create("cam")->AddComponent<Camera>();
      ObjectRef canvas = GameObject::Create("Canvas");
      canvas->AddComponent<Canvas>();
      ObjectRef view = GameObject::Create("view", canvas);
      rect = view->AddComponent<RectTransform>();
      rect->SetSizeDelta(size);
      raw = view->AddComponent<RawImage>();
      Ref<Pixelation> p = view->AddComponent<Pixelation>();
      p->cam = cam;
      p->scale = scale;
    });
    // The camera and scale are assigned after AddComponent, so the render target is looked at only
    // after this frame.
    engine.Step();  // first start
  }
  Ref<Camera> cam;
  Ref<RectTransform> rect;
  Ref<RawImage> raw;
};

TEST_F(PixelationTest, ThePictureFollowsTheRectangleAtTheScale) {
  Build({801, 480}, 0.5f);
  ASSERT_TRUE(cam->targetTexture);
  // 801 * 0.5 = 400.5, a tie that goes to the even 400.
  EXPECT_EQ(cam->targetTexture->width(), 400);
  EXPECT_EQ(cam->targetTexture->height(), 240);
  EXPECT_EQ(cam->targetTexture->depthBits(), 24);
  EXPECT_EQ(raw->renderTexture, cam->targetTexture);
  // A handle of its own, so the old target can still be asked about its release once the camera
  // has a new one.
  auto first = cam->targetTexture;
  rect->SetSizeDelta({300, 200});  // the rectangle's size change re-runs the layout
  EXPECT_TRUE(first->released());
  ASSERT_TRUE(cam->targetTexture);
  EXPECT_EQ(cam->targetTexture->width(), 150);
  EXPECT_EQ(cam->targetTexture->height(), 100);
  EXPECT_FALSE(cam->targetTexture->released());
}

TEST_F(PixelationTest, ACollapsedRectangleKeepsTheReleasedTarget) {
  Build({200, 100}, 1.0f);
  auto target = cam->targetTexture;
  ASSERT_TRUE(target);
  // 0.4 rounds to a width of 0, for which no new target is made: the camera keeps the same one,
  // now released.
  rect->SetSizeDelta({0.4f, 100});
  EXPECT_EQ(cam->targetTexture, target);
  EXPECT_TRUE(target->released());
}

}  // namespace
}  // namespace slots
