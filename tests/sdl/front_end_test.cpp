// The front end on small scenes made here: where things land on the picture, what is drawn
// and what is not, and what the pointer and keys reach.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/sdl/scripted_play.h"
#include "platform/widgets.h"
#include "sdl_test_support.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::ColorDistance;
using test::LayoutPixel;
using test::PixelAt;

Sprite SolidSprite(int w, int h, glm::ivec4 c, float ppu = 100) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = static_cast<uint8_t>(c.r);
    px[i + 1] = static_cast<uint8_t>(c.g);
    px[i + 2] = static_cast<uint8_t>(c.b);
    px[i + 3] = static_cast<uint8_t>(c.a);
  }
  return Sprite::FromPixels("solid", w, h, std::move(px), ppu);
}

// A left half red, right half blue picture, to see flips and cuts.
Sprite HalvesSprite(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.data() + 4 * (static_cast<size_t>(y) * w + x);
      bool left = x < w / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = 255;
    }
  return Sprite::FromPixels("halves", w, h, std::move(px));
}

const glm::ivec4 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    front = test::MakeHeadlessFrontEnd();
    ASSERT_TRUE(front);
  }

  // The camera of the machine scenes (scenes/machine_scene.cpp: MakeCamera).
  static void AddReelCamera() {
    ObjectRef cam = GameObject::Create("Main Camera");
    cam->transform().SetLocalPosition({-4.0f, 10.0f, 5.6f});
    cam->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
    Ref<Camera> c = cam->AddComponent<Camera>();
    c->orthographicSize = 240.0f / 70.0f;
    c->backgroundColor = {0, 0, 0, 1};
  }

  static ObjectRef AddCanvas(int order = 0) {
    ObjectRef canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>()->sortingOrder = order;
    return canvas;
  }

  static ObjectRef AddUi(ObjectRef parent, glm::vec2 pos, glm::vec2 size, std::string name = "ui") {
    ObjectRef o = GameObject::Create(std::move(name), parent);
    o->transform().SetLocalPosition({pos, 0.0f});
    o->AddComponent<RectTransform>()->SetSizeDelta(size);
    return o;
  }

  Picture Frame() {
    front->Draw();
    return front->ReadPixels();
  }

  glm::ivec4 At(const Picture& p, glm::vec2 layout) {
    glm::ivec2 px = LayoutPixel(layout);
    return PixelAt(p, px.x, px.y);
  }

  Engine engine;
  std::unique_ptr<SdlFrontEnd> front;
};

TEST_F(FrontEndTest, WorldSpritesGoThroughTheReelCamera) {
  engine.BuildScene("t", [] {
    AddReelCamera();
    // A quad in the object's X–Y plane turned to face the top-down camera, as the cells do.
    ObjectRef cell = GameObject::Create("cell");
    cell->transform().SetLocalPosition({-4.0f, 0.0f, 5.6f});
    cell->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
    cell->AddComponent<SpriteRenderer>()->sprite = SolidSprite(100, 100, kRed, 100);  // 1 unit: 70 px
  });
  engine.Step();
  Picture p = Frame();
  EXPECT_EQ(At(p, {400, 240}), kRed);
  EXPECT_EQ(At(p, {400 + 33, 240 + 33}), kRed);
  EXPECT_NE(At(p, {400 + 38, 240}), kRed);  // 35 px half width
  EXPECT_NE(At(p, {400, 240 + 38}), kRed);
}

TEST_F(FrontEndTest, AClipBoxKeepsTheWorldItHoldsInsideItsWindow) {
  engine.BuildScene("t", [] {
    AddReelCamera();
    auto flat = [](const char* name, ObjectRef parent, glm::vec3 at, glm::ivec4 c, int order) {
      ObjectRef o = GameObject::Create(name, std::move(parent));
      o->transform().SetLocalPosition(at);
      o->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
      Ref<SpriteRenderer> s = o->AddComponent<SpriteRenderer>();
      s->sprite = SolidSprite(100, 100, c, 100);  // 70 px a side
      s->sortingOrder = order;
      return o;
    };
    // A window over the upper half of the red cell (world z 5.6..6.6: layout y 240..310).
    ObjectRef window = GameObject::Create("window");
    Ref<ClipBox> box = window->AddComponent<ClipBox>();
    box->min = {-4.5f, -1.0f, 5.6f};
    box->max = {-3.5f, 1.0f, 6.6f};
    flat("cell", window, {-4.0f, 0.0f, 5.6f}, kRed, 0);
    // Drawn after it and outside any box: whole.
    flat("free", GameObject::Create("outside"), {-2.0f, 0.0f, 5.6f}, kBlue, 1);
  });
  engine.Step();
  Picture p = Frame();
  EXPECT_EQ(At(p, {400, 265}), kRed);
  EXPECT_EQ(At(p, {400, 243}), kRed);
  EXPECT_NE(At(p, {400, 236}), kRed) << "the lower half lies outside the window";
  EXPECT_NE(At(p, {400, 215}), kRed);
  EXPECT_EQ(At(p, {540, 215}), kBlue) << "the clip ends with the box";
  EXPECT_EQ(At(p, {540, 265}), kBlue);

  // Switched off, the box clips nothing.
  engine.scene().FindObject("window")->GetComponent<ClipBox>()->SetEnabled(false);
  EXPECT_EQ(At(Frame(), {400, 215}), kRed);
}

TEST_F(FrontEndTest, WorldSpritesSortByOrderThenHierarchy) {
  engine.BuildScene("t", [] {
    AddReelCamera();
    auto add = [](const char* name, glm::ivec4 c, int order) {
      ObjectRef o = GameObject::Create(name);
      o->transform().SetLocalPosition({-4.0f, 0.0f, 5.6f});
      o->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
      Ref<SpriteRenderer> s = o->AddComponent<SpriteRenderer>();
      s->sprite = SolidSprite(100, 100, c);
      s->sortingOrder = order;
    };
    add("top by order", kRed, 5);
    add("under", kBlue, 0);
    add("later in hierarchy", kGreen, 0);
  });
  engine.Step();
  EXPECT_EQ(At(Frame(), {400, 240}), kRed);
  engine.scene().FindObject("top by order")->GetComponent<SpriteRenderer>()->SetEnabled(false);
  EXPECT_EQ(At(Frame(), {400, 240}), kGreen);
  engine.scene().FindObject("later in hierarchy")->SetActive(false);
  EXPECT_EQ(At(Frame(), {400, 240}), kBlue);
}

TEST_F(FrontEndTest, CanvasesDrawAboveTheWorldUnlessTheirOrderIsNegative) {
  engine.BuildScene("t", [] {
    AddReelCamera();
    ObjectRef cell = GameObject::Create("cell");
    cell->transform().SetLocalPosition({-4.0f, 0.0f, 5.6f});
    cell->transform().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
    cell->AddComponent<SpriteRenderer>()->sprite = SolidSprite(100, 100, kRed);
    ObjectRef behind = AddCanvas(-1);
    AddUi(behind, {0, 0}, {800, 480})->AddComponent<Image>()->color = {0, 0, 1, 1};
    ObjectRef front = AddCanvas(0);
    AddUi(front, {-300, 0}, {100, 100})->AddComponent<Image>()->color = {0, 1, 0, 1};
  });
  engine.Step();
  Picture p = Frame();
  EXPECT_EQ(At(p, {400, 240}), kRed);    // world above the back canvas
  EXPECT_EQ(At(p, {700, 400}), kBlue);   // back canvas behind
  EXPECT_EQ(At(p, {100, 240}), kGreen);  // front canvas
}

TEST_F(FrontEndTest, ImagesFillRotateAndTint) {
  engine.BuildScene("t", [] {
    ObjectRef canvas = AddCanvas();
    // Fill: a left-half cut of a solid image at layout x 100..300.
    Ref<Image> fill = AddUi(canvas, {-200, 100}, {200, 100}, "fill")->AddComponent<Image>();
    fill->color = {1, 0, 0, 1};
    fill->fillAmount = 0.5f;
    // Rotation about the viewer axis: a halves picture turned 180 degrees shows blue on the left.
    ObjectRef turned = AddUi(canvas, {200, 100}, {200, 100}, "turned");
    turned->AddComponent<Image>()->sprite = HalvesSprite(64, 32);
    turned->transform().SetLocalEulerAngles({0, 0, 180});
    // A non-interactable button is drawn dimmed.
    ObjectRef button = AddUi(canvas, {0, -150}, {100, 60}, "button");
    button->AddComponent<Image>()->color = {1, 1, 1, 1};
    button->AddComponent<Button>()->interactable = false;
  });
  engine.Step();
  Picture p = Frame();
  EXPECT_EQ(At(p, {150, 340}), kRed);
  EXPECT_NE(At(p, {250, 340}), kRed);
  EXPECT_EQ(At(p, {550, 340}), kBlue);
  EXPECT_EQ(At(p, {650, 340}), kRed);
  glm::ivec4 dim = At(p, {400, 90});
  EXPECT_LT(dim.r, 160);
  EXPECT_GT(dim.r, 60);
}

// A quarter turn is drawn turned, not stretched: the software renderer's stretch of an
// axis-aligned quad cannot turn a picture (the wheel's top and bottom labels came out garbled).
TEST_F(FrontEndTest, QuarterTurnedPicturesAreDrawnTurned) {
  engine.BuildScene("t", [] {
    ObjectRef canvas = AddCanvas();
    for (const auto& [x, degrees] : {std::pair{-200.0f, 90.0f}, std::pair{200.0f, 270.0f}}) {
      ObjectRef turned = AddUi(canvas, {x, -100}, {120, 60}, "turned");
      turned->AddComponent<Image>()->sprite = HalvesSprite(64, 32);
      turned->transform().SetLocalEulerAngles({0, 0, degrees});
    }
  });
  engine.Step();
  Picture p = Frame();
  // Turned a quarter counter-clockwise the picture's right half (blue) points up; turned three
  // quarters it points down.
  EXPECT_EQ(At(p, {200, 175}), kBlue);
  EXPECT_EQ(At(p, {200, 105}), kRed);
  EXPECT_EQ(At(p, {600, 175}), kRed);
  EXPECT_EQ(At(p, {600, 105}), kBlue);
  // Nothing is drawn beyond the turned rectangle's 60-pixel width.
  EXPECT_NE(At(p, {250, 140}), kBlue);
  EXPECT_NE(At(p, {250, 140}), kRed);
}

// A counter rolling up makes a new text every frame: what is kept of them stays bounded, and
// the text drawn last still shows.
TEST_F(FrontEndTest, TextsOfARollingCounterAreNotAllKept) {
  Ref<Text> t;
  engine.BuildScene("t", [&t] {
    ObjectRef canvas = AddCanvas();
    t = AddUi(canvas, {0, 0}, {780, 200}, "label")->AddComponent<Text>();
    t->fontSize = 120;
    t->color = {1, 1, 1, 1};
  });
  engine.Step();
  size_t most = 0;
  for (int i = 0; i < 60; ++i) {
    t->text = std::to_string(1000000000 + i * 7919);
    Frame();
    most = std::max(most, front->textBytesHeld());
  }
  EXPECT_GT(most, size_t(1) << 20);                        // many texts were kept for a while...
  EXPECT_LE(most, (size_t(4) << 20) + (size_t(1) << 20));  // ...but never much over the bound
  Picture p = Frame();
  int white = 0;
  for (int y = 180; y < 300; ++y)
    for (int x = 100; x < 700; ++x)
      if (PixelAt(p, x, y).r > 200) ++white;
  EXPECT_GT(white, 1000);
}

TEST_F(FrontEndTest, RichTextDrawsItsColourNotItsMarkup) {
  engine.BuildScene("t", [] {
    ObjectRef canvas = AddCanvas();
    Ref<Text> t = AddUi(canvas, {0, 0}, {400, 80}, "label")->AddComponent<Text>();
    t->fontSize = 40;
    t->color = {1, 1, 1, 1};
    t->text = "<color=yellow>888</color>";
  });
  engine.Step();
  Picture p = Frame();
  int yellow = 0, white = 0;
  for (int y = 200; y < 280; ++y)
    for (int x = 200; x < 600; ++x) {
      glm::ivec4 c = PixelAt(p, x, y);
      if (c.r > 200 && c.g > 200 && c.b < 80) ++yellow;
      if (c.r > 200 && c.g > 200 && c.b > 200) ++white;
    }
  EXPECT_GT(yellow, 200);
  EXPECT_EQ(white, 0);  // "<color=...>" is not drawn as text
}

// A figure too long for its column: with ellipsis it stays on its one line inside the column;
// without, it runs over (one word does not wrap).
TEST_F(FrontEndTest, AnEllipsisKeepsALongFigureInsideItsColumn) {
  for (const bool ellipsis : {true, false}) {
    SCOPED_TRACE(ellipsis ? "ellipsis" : "wrapping");
    engine.BuildScene("t", [ellipsis] {
      ObjectRef canvas = AddCanvas();
      Ref<Text> t = AddUi(canvas, {0, 0}, {200, 60}, "label")->AddComponent<Text>();
      t->fontSize = 30;
      t->color = {1, 1, 1, 1};
      t->richText = false;
      t->ellipsis = ellipsis;
      t->alignment = TextAlignment::MiddleLeft;
      t->text = "<color=#00000000>99999999999999999999</color>";
    });
    engine.Step();
    Picture p = Frame();
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x) {
        if (PixelAt(p, x, y).r <= 200) continue;
        (x >= 298 && x <= 502 && y >= 205 && y <= 275 ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 200);
    if (ellipsis) {
      EXPECT_EQ(outside, 0);
    } else {
      EXPECT_GT(outside, 200);
    }
  }
}

TEST_F(FrontEndTest, HiddenPanelsAreNotDrawnAndShowFadesThemIn) {
  engine.BuildScene("t", [] {
    ObjectRef canvas = AddCanvas();
    ObjectRef panel = AddUi(canvas, {0, 0}, {200, 200}, "panel");
    panel->AddComponent<Image>()->color = {0, 1, 0, 1};
    panel->AddComponent<Animator>()->initialState = std::string(Animator::kHidden);
  });
  engine.Step();
  EXPECT_EQ(At(Frame(), {400, 240}), glm::ivec4(0, 0, 0, 255));
  engine.Step();
  engine.scene().FindObject("panel")->GetComponent<Animator>()->SetTrigger("Show");
  engine.Step();
  glm::ivec4 midFade = At(Frame(), {400, 240});
  EXPECT_GT(midFade.g, 0);
  EXPECT_LT(midFade.g, 255);
  engine.Advance(0.5f);
  EXPECT_EQ(At(Frame(), {400, 240}), kGreen);
  engine.scene().FindObject("panel")->GetComponent<Animator>()->SetTrigger("Close");
  engine.Advance(0.5f);
  EXPECT_EQ(At(Frame(), {400, 240}), glm::ivec4(0, 0, 0, 255));
}

TEST_F(FrontEndTest, PicturesDroppedWhileUnseenComeBackWhenShownAgain) {
  engine.BuildScene("t", [] {
    ObjectRef canvas = AddCanvas();
    ObjectRef a = AddUi(canvas, {-100, 0}, {100, 100}, "a");
    a->AddComponent<Image>()->sprite = SolidSprite(64, 64, kRed);  // drawn scaled
    ObjectRef b = AddUi(canvas, {100, 0}, {64, 64}, "b");
    b->AddComponent<Image>()->sprite = SolidSprite(64, 64, kBlue);  // drawn at its size
  });
  engine.Step();
  EXPECT_EQ(At(Frame(), {300, 240}), kRed);
  engine.scene().FindObject("a")->SetActive(false);
  engine.scene().FindObject("b")->SetActive(false);
  for (int i = 0; i < 800; ++i) front->Draw();  // long enough for the caches to let go
  engine.scene().FindObject("a")->SetActive(true);
  engine.scene().FindObject("b")->SetActive(true);
  Picture p = Frame();
  EXPECT_EQ(At(p, {300, 240}), kRed);
  EXPECT_EQ(At(p, {500, 240}), kBlue);
}

TEST_F(FrontEndTest, LetterboxKeepsTheLayoutShapeAndMapsThePointer) {
  front.reset();
  front = test::MakeHeadlessFrontEnd(1600, 600);  // wider than 5:3: bars left and right
  ASSERT_TRUE(front);
  Viewport v = front->viewport();
  EXPECT_FLOAT_EQ(v.scale, 1.25f);
  EXPECT_FLOAT_EQ(v.x, 300.0f);
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  glm::vec2 centre = front->WindowToLayout({800, 300});
  EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 240.0f, 1e-3f);
  glm::vec2 back = front->LayoutToWindow({0, 0});
  EXPECT_NEAR(back.x, 300.0f, 1e-3f);
  EXPECT_NEAR(back.y, 600.0f, 1e-3f);
  engine.BuildScene("t", [] { AddUi(AddCanvas(), {0, 0}, {800, 480})->AddComponent<Image>()->color = {1, 0, 0, 1}; });
  engine.Step();
  front->Draw();
  Picture p = front->ReadPixels();
  ASSERT_EQ(p.width, 1600);
  EXPECT_EQ(PixelAt(p, 100, 300), glm::ivec4(0, 0, 0, 255));  // bar
  EXPECT_EQ(PixelAt(p, 800, 300), kRed);
}

// Pointer input through SDL's queue and the front end's own event handling.
class PointerTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    engine.BuildScene("t", [this] {
      ObjectRef canvas = AddCanvas();
      ObjectRef b = AddUi(canvas, {-200, 0}, {120, 60}, "button");
      b->AddComponent<Image>();
      Ref<Button> button = b->AddComponent<Button>();
      button->onClick.AddListener([this] { ++clicks; });
      button->onPress.AddListener([this] { ++presses; });
      ObjectRef label = AddUi(b, {0, 0}, {100, 40}, "label");  // a child picture still reaches its button
      label->AddComponent<Image>();
      ObjectRef covered = AddUi(canvas, {200, 0}, {120, 60}, "covered");
      covered->AddComponent<Image>();
      covered->AddComponent<Button>()->onClick.AddListener([this] { ++coveredClicks; });
      AddUi(canvas, {200, 0}, {300, 200}, "cover")->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
    });
    engine.Step();
  }
  int clicks = 0, presses = 0, coveredClicks = 0;
};

TEST_F(PointerTest, ClickOnAButtonOrItsChildRunsItsHandlers) {
  ClickAt(*front, engine, {200, 240});
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(clicks, 1);
  ClickAt(*front, engine, {160, 230});  // on the child picture
  EXPECT_EQ(clicks, 2);
  ClickAt(*front, engine, {400, 240});  // nothing there
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(PointerTest, ATopPictureBlocksTheButtonUnderIt) {
  ClickAt(*front, engine, {600, 240});
  EXPECT_EQ(coveredClicks, 0);
}

TEST_F(PointerTest, NonInteractableButtonsArePressedButNotClicked) {
  engine.scene().FindObject("button")->GetComponent<Button>()->interactable = false;
  ClickAt(*front, engine, {200, 240});
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(PointerTest, ReleasingAwayFromTheButtonIsNoClick) {
  SDL_Event down{}, up{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 200;
  down.button.y = 240;
  up = down;
  up.type = SDL_MOUSEBUTTONUP;
  up.button.x = 400;
  front->HandleEvent(down);
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_TRUE(engine.scene().FindObject("button")->GetComponent<Button>()->pressed());
  front->HandleEvent(up);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(engine.scene().FindObject("button")->GetComponent<Button>()->pressed());
}

TEST_F(PointerTest, EscapeIsTheBackKeyAndSpacePressesTheShortcut) {
  front->SetSpinShortcut([this] { return engine.scene().FindObject("button"); });
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&e);
  e.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&e);
  front->PumpEvents();
  EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(clicks, 0);  // a hold: the click comes with the key going up
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  front->PumpEvents();
  EXPECT_EQ(clicks, 1);
  // A shortcut button under something that takes the pointer is not pressed blind.
  front->SetSpinShortcut([this] { return engine.scene().FindObject("covered"); });
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    e.type = type;
    SDL_PushEvent(&e);
    front->PumpEvents();
  }
  EXPECT_EQ(coveredClicks, 0);
}

TEST_F(FrontEndTest, DraggingAScrollViewMovesItsContentAndCancelsTheClick) {
  int clicks = 0;
  engine.BuildScene("t", [&clicks] {
    ObjectRef canvas = AddCanvas();
    ObjectRef view = AddUi(canvas, {0, 0}, {800, 300}, "view");
    view->AddComponent<Image>()->color = {0, 0, 0, 0};
    Ref<ScrollRect> sr = view->AddComponent<ScrollRect>();
    sr->vertical = false;
    ObjectRef content = AddUi(view, {0, 0}, {800, 300}, "content");
    sr->content = content->GetComponent<RectTransform>();
    ObjectRef b = AddUi(content, {0, 0}, {200, 100}, "item");
    b->AddComponent<Image>();
    b->AddComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
  });
  engine.Step();
  auto send = [&](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    front->HandleEvent(e);
  };
  send(SDL_MOUSEMOTION, 400, 240);
  send(SDL_MOUSEBUTTONDOWN, 400, 240);
  send(SDL_MOUSEMOTION, 350, 250);
  send(SDL_MOUSEMOTION, 300, 260);
  send(SDL_MOUSEBUTTONUP, 300, 260);
  EXPECT_EQ(clicks, 0);
  glm::vec2 pos = engine.scene().FindObject("content")->GetComponent<RectTransform>()->anchoredPosition();
  EXPECT_FLOAT_EQ(pos.x, -100.0f);
  EXPECT_FLOAT_EQ(pos.y, 0.0f);  // not a vertical view
}

TEST_F(FrontEndTest, LayoutQueriesFollowTheCanvasPivot) {
  engine.BuildScene("t", [] {
    ObjectRef centred = AddCanvas();
    AddUi(centred, {0, 0}, {100, 50}, "centred");
    ObjectRef corner = GameObject::Create("corner canvas");
    corner->AddComponent<Canvas>();
    corner->AddComponent<RectTransform>()->pivot = {0, 0};
    ObjectRef panel = AddUi(corner, {100, 100}, {200, 200}, "panel");
    AddUi(panel, {100, 0}, {20, 20}, "inner");
    panel->transform().SetLocalScale({0.5f, 0.5f, 1});
  });
  auto r = LayoutRect(*engine.scene().FindObject("centred"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, glm::vec4(350, 215, 100, 50));
  r = LayoutRect(*engine.scene().FindObject("inner"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, glm::vec4(145, 95, 10, 10));
  EXPECT_FALSE(LayoutRect(*GameObject::Create("world")));
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

TEST(FrontEndAudioTest, TheMixerPlaysSourcesAndOneShots) {
  Engine engine;
  auto front = test::MakeHeadlessFrontEnd();  // dummy audio driver
  ASSERT_TRUE(front);
  ASSERT_TRUE(front->audioOpen());
  EXPECT_EQ(AudioRecorder(), nullptr);  // the mixer is the backend now
  test::TempDir dir;
  AudioClip clip = AudioClip::FromWavFile(test::WriteWav(dir / "tone.wav", 0.5f).string());
  ASSERT_TRUE(clip);
  Ref<AudioSource> source;
  engine.BuildScene("t", [&] { source = GameObject::Create("s")->AddComponent<AudioSource>(); });
  source->clip = clip;
  source->loop = true;
  source->Play();
  PlayClipAtPoint(clip, glm::vec3(0.0f), 0.5f);
  EXPECT_EQ(Mix_Playing(-1), 2);
  source->SetVolume(0.25f);
  source->Pause();
  source->UnPause();
  source->Stop();
  EXPECT_EQ(Mix_Playing(-1), 1);  // the one-shot goes on
  front.reset();
  EXPECT_NE(AudioRecorder(), nullptr);  // closing the front end puts the recorder back
}

TEST(FrontEndAudioTest, WithoutAnAudioDriverTheGameStaysSilent) {
  Engine engine;
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  FrontEndOptions o;
  o.offscreen = true;
  auto front = SdlFrontEnd::Create(o);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(front);
  EXPECT_FALSE(front->audioOpen());
  EXPECT_NE(AudioRecorder(), nullptr);
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

class WidgetInputTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    engine.BuildScene("t", [this] {
      ObjectRef canvas = AddCanvas();
      ObjectRef t = AddUi(canvas, {-200, 0}, {80, 40}, "toggle");
      t->AddComponent<Image>();
      toggle = t->AddComponent<Toggle>();
      ObjectRef f = AddUi(canvas, {100, 0}, {200, 40}, "field");
      f->AddComponent<Image>();
      field = f->AddComponent<InputField>();
      field->characterLimit = 5;
      field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
    });
    engine.Step();
  }
  void Push(SDL_Event e) {
    SDL_PushEvent(&e);
    front->PumpEvents();
  }
  void Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    Push(e);
  }
  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    Push(e);
  }
  Ref<Toggle> toggle;
  Ref<InputField> field;
  std::vector<std::string> ended;
};

TEST_F(WidgetInputTest, ClicksFlipToggles) {
  ClickAt(*front, engine, {200, 240});
  EXPECT_TRUE(toggle->isOn());
  ClickAt(*front, engine, {200, 240});
  EXPECT_FALSE(toggle->isOn());
}

TEST_F(WidgetInputTest, AClickedFieldTakesTypedTextUntilEnter) {
  Type("x");  // nothing is being edited yet
  EXPECT_EQ(field->text(), "");
  ClickAt(*front, engine, {500, 240});
  Type("ab");
  Type("\xC3\xA9");  // one character, two bytes
  Key(SDLK_BACKSPACE);
  Type("cdefg");  // cut at five characters
  EXPECT_EQ(field->text(), "abcde");
  Key(SDLK_SPACE);  // typing, not the spin shortcut or a key for the game
  EXPECT_FALSE(Input::GetKeyDown(Key::Space));
  Key(SDLK_RETURN);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], "abcde");
  Type("z");
  EXPECT_EQ(field->text(), "abcde");
}

// A button that opens an entry (the leaderboard's RENAME) hands it the keys with its text
// selected: the typed name replaces the old one, Backspace takes one whole character back.
TEST_F(WidgetInputTest, AnActivatedFieldTakesTheKeysWithItsTextSelected) {
  field->characterLimit = 16;
  field->SetTextWithoutNotify("PLAYER");
  field->Activate();
  front->PumpEvents();
  EXPECT_TRUE(field->focused);
  EXPECT_TRUE(field->allSelected);
  for (const char* piece : {"Z", "o", "\xC3\xAB", " ", "R", "a", "y"}) Type(piece);
  EXPECT_EQ(field->text(), "Zo\xC3\xAB Ray");
  Key(SDLK_BACKSPACE);
  Key(SDLK_BACKSPACE);
  Key(SDLK_BACKSPACE);
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "Zo\xC3\xAB") << "the space and Ray went, the two-byte letter stays whole";
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "Zo");

  // Backspace first, on the selection, empties the field.
  field->SetTextWithoutNotify("PLAYER");
  field->Activate();
  front->PumpEvents();
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "");
  Type("Ann");
  EXPECT_EQ(field->text(), "Ann");
}

// Escape ends the editing without committing it and still reaches the game (it closes the
// panel on top); the keys after it are the game's again.
TEST_F(WidgetInputTest, EscapeDropsTheEditingAndGoesToTheGame) {
  field->Activate();
  front->PumpEvents();
  Type("ab");
  Key(SDLK_ESCAPE);
  EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
  EXPECT_TRUE(ended.empty());
  EXPECT_FALSE(field->focused);
  engine.Step();
  Type("z");
  EXPECT_EQ(field->text(), "ab");
  Key(SDLK_SPACE);
  EXPECT_TRUE(Input::GetKeyDown(Key::Space));
}

TEST_F(WidgetInputTest, AClickElsewhereEndsTheEditing) {
  ClickAt(*front, engine, {500, 240});
  Type("hi");
  ClickAt(*front, engine, {400, 100});
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], "hi");
}

}  // namespace
}  // namespace slots

namespace slots {
namespace {

// Notes the pauses it is told about.
class PauseLog : public ComponentOf<PauseLog> {
 public:
  std::vector<bool> seen;
  void OnApplicationPause(bool paused) override { seen.push_back(paused); }
};

SDL_Event WindowEvent(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = static_cast<Uint8>(id);
  return e;
}

// Minimising or leaving the window pauses the game, as going to the background does on a phone;
// it resumes only once the window is both back and focused.
TEST(FrontEndPause, MinimisingOrLeavingTheWindowPausesTheEngineUntilItIsBack) {
  auto front = test::MakeHeadlessFrontEnd();
  ASSERT_TRUE(front);
  Engine engine;
  auto log = GameObject::Create("o")->AddComponent<PauseLog>();
  front->HandleEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_TRUE(engine.paused());
  front->HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  front->HandleEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
  EXPECT_TRUE(engine.paused()) << "still away from the window";
  front->HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_FALSE(engine.paused());
  front->HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  front->HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_EQ(log->seen, (std::vector<bool>{true, false, true, false}));
}

// Work finished on another thread (a save written, a picture picked) wakes the loop's idle
// wait: the front end turns the wake into one queued event of its own, however many wakes
// come before the loop looks, and stops listening when it goes.
TEST(SdlFrontEndTest, AWakeFromAnotherThreadQueuesOneEventForTheLoop) {
  Engine engine;
  auto front = test::MakeHeadlessFrontEnd();
  ASSERT_TRUE(front);
  engine.BuildScene("still", [] {});
  front->Frame(engine);
  const auto queued = [] {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT);
  };
  EXPECT_EQ(queued(), 0);
  std::thread([] { WakeMainLoop(); }).join();
  EXPECT_EQ(queued(), 1);
  std::thread([] { WakeMainLoop(); }).join();
  EXPECT_EQ(queued(), 1) << "one is enough";
  front->PumpEvents();  // the loop's turn takes it
  EXPECT_EQ(queued(), 0);
  std::thread([] { WakeMainLoop(); }).join();
  EXPECT_EQ(queued(), 1) << "and the next wake queues again";
  front.reset();
  WakeMainLoop();  // nobody listens: nothing happens
}

}  // namespace
}  // namespace slots
