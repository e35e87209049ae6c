// The game's own scenes drawn by the front end, checked for what a player would see: the
// lobby's cards, each machine's reels showing the symbols its cells hold, its labels, the
// paying lines, and the spin button reached through the front end's input path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "base/random.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/tile.h"
#include "lobby/snap_scroll.h"
#include "paytable/pay_table.h"
#include "platform/engine.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/sdl/scripted_play.h"
#include "platform/widgets.h"
#include "scenes/lobby_scene.h"
#include "scenes/machine_scene.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"
#include "scenes/settings_panel.h"
#include "sdl_test_support.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using test::ColorDistance;
using test::DifferingPixels;
using test::LayoutPixel;
using test::PixelAt;

// Decoded pictures by resource path.
const Picture& PictureOf(const std::string& path) {
  static std::map<std::string, Picture> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  Picture pic;
  if (auto file = resources::Resolve(path, {".png"})) pic = LoadPicture(*file).picture;
  return cache.emplace(path, std::move(pic)).first->second;
}

// Samples a 9 × 9 grid over the middle of a picture shown on the quad with these layout
// corners (bottom-left, bottom-right, top-right, top-left of the picture) and counts the
// opaque picture samples whose frame pixel is close to the picture's colour.
int MatchingSamples(const Picture& frame, const glm::vec2 corners[4], const Picture& pic) {
  if (pic.empty()) return 0;
  int matches = 0;
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      float u = 0.14f + 0.09f * static_cast<float>(i), t = 0.14f + 0.09f * static_cast<float>(j);
      glm::vec2 bottom = corners[0] + (corners[1] - corners[0]) * u;
      glm::vec2 top = corners[3] + (corners[2] - corners[3]) * u;
      glm::vec2 layout = bottom + (top - bottom) * t;
      const uint8_t* src = pic.at(std::min(static_cast<int>(u * pic.width), pic.width - 1),
                                  std::min(static_cast<int>((1.0f - t) * pic.height), pic.height - 1));
      if (src[3] < 230) continue;
      glm::ivec2 px = LayoutPixel(layout);
      if (ColorDistance(PixelAt(frame, px.x, px.y), {src[0], src[1], src[2], 255}) <= 40) ++matches;
    }
  return matches;
}

// The layout corners of a world sprite's quad, as the front end draws it.
bool SpriteCorners(const GameObject& o, const Sprite& s, glm::vec2 out[4]) {
  glm::vec2 size = s.worldSize(), pivot = s->pivot;
  glm::vec3 local[4] = {{-pivot.x * size.x, -pivot.y * size.y, 0},
                        {(1 - pivot.x) * size.x, -pivot.y * size.y, 0},
                        {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y, 0},
                        {-pivot.x * size.x, (1 - pivot.y) * size.y, 0}};
  for (int i = 0; i < 4; ++i) {
    auto p = WorldToLayout(o.transform().TransformPoint(local[i]));
    if (!p) return false;
    out[i] = {p->x, p->y};
  }
  return true;
}

class GameScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Random::Game().Seed(20261223);
    RegisterMachineScenes(engine);
    RegisterLobbyScene(engine);
    front = test::MakeHeadlessFrontEnd();
    ASSERT_TRUE(front);
    front->SetSpinShortcut(MainButtonObject);
  }

  Picture Frame() {
    front->Draw();
    return front->ReadPixels();
  }

  PlayResult Spins(int n) {
    PlayPlan plan;
    plan.spins = n;
    plan.spinButton = SpinButtonObject;
    plan.idle = MachineIdle;
    plan.waitingButton = WaitingFeatureButton;
    plan.progress = MachineProgress;
    return PlaySpins(*front, engine, plan);
  }

  test::ScopedDataDir data;
  Engine engine;
  std::unique_ptr<SdlFrontEnd> front;
};

// --- the lobby ---------------------------------------------------------------------------------

TEST_F(GameScreensTest, LobbyShowsTheThreeMachineCards) {
  engine.LoadScene("Lobby");
  engine.Advance(1.0f);
  Picture p = Frame();
  EXPECT_GT(test::DistinctColours(p), 200);
  const char* folders[] = {"game", "game2", "game3"};
  const char* cards[] = {"Card_Game", "Card_Game2", "Card_Game3"};
  for (int i = 0; i < 3; ++i) {
    ObjectRef card = engine.scene().FindObject(cards[i]);
    ASSERT_TRUE(card) << cards[i];
    auto rect = LayoutRect(*card);
    ASSERT_TRUE(rect);
    glm::vec2 corners[4] = {{rect->x, rect->y},
                            {rect->x + rect->z, rect->y},
                            {rect->x + rect->z, rect->y + rect->w},
                            {rect->x, rect->y + rect->w}};
    // The card shows its own machine's picture better than the others'.
    int best = -1, bestScore = -1;
    for (int j = 0; j < 3; ++j) {
      int score = MatchingSamples(p, corners, PictureOf(std::string("machines/") + folders[j] + "/lobby_card"));
      if (score > bestScore) {
        bestScore = score;
        best = j;
      }
    }
    EXPECT_EQ(best, i) << cards[i];
    EXPECT_GT(bestScore, 20) << cards[i];
  }
}

// Two machines after the lobby, its pictures are let go (only the last machine's are kept);
// back in the lobby they are decoded again, all at once for its first frame, and show the
// same lobby as before.
TEST_F(GameScreensTest, TheLobbyIsTheSameAfterItsPicturesWereLetGoAndLoadedAgain) {
  auto show = [this](const char* scene) {
    engine.LoadScene(scene);
    engine.Advance(1.0f);
    EXPECT_TRUE(front->DrawIfChanged()) << scene;
    return front->ReadPixels();
  };
  const Picture first = show("Lobby");
  const size_t lobbyPictures = front->picturesHeld();
  ASSERT_GT(lobbyPictures, 5u);
  show("Game");
  show("Game2");  // the lobby comes back on the card of the machine left last: the first one's
  const Picture again = show("Lobby");
  // Every picture back in its place; the sparkles may twinkle a little differently.
  EXPECT_LT(DifferingPixels(first, again, {0, 0, 800, 480}), 800 * 480 / 200);
}

struct CardCase {
  const char* card;
  const char* scene;
};

class LobbyCardTest : public GameScreensTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(LobbyCardTest, PlayLoadsTheCardsScene) {
  engine.LoadScene("Lobby");
  engine.Advance(1.0f);
  ObjectRef play = engine.scene().FindObject(GetParam().card)->Find("Play");
  ASSERT_TRUE(play);
  ASSERT_TRUE(ClickObject(*front, engine, play));
  EXPECT_EQ(engine.scene().name(), GetParam().scene);
}

INSTANTIATE_TEST_SUITE_P(Cards, LobbyCardTest,
                         ::testing::Values(CardCase{"Card_Game", "Game"}, CardCase{"Card_Game2", "Game2"},
                                           CardCase{"Card_Game3", "Game3"}),
                         [](const auto& tc) { return std::string(tc.param.scene); });

TEST_F(GameScreensTest, LobbyBackKeyQuits) {
  engine.LoadScene("Lobby");
  engine.Step();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&e);
  front->PumpEvents();
  engine.Step();
  EXPECT_TRUE(Application::quitRequested());
}

TEST_F(GameScreensTest, LobbyDragSnapsToTheNextCard) {
  engine.LoadScene("Lobby");
  engine.Advance(1.0f);
  ObjectRef list = engine.scene().FindObject("Cards");
  ASSERT_TRUE(list);
  Ref<SnapScroll> snap = list->GetComponent<SnapScroll>();
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->Selected, 1);
  // Drag the list one card to the left through the input path, then let go.
  auto mouse = [&](Uint32 type, glm::vec2 layout) {
    glm::vec2 w = front->LayoutToWindow(layout);
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<int>(w.x);
      e.motion.y = static_cast<int>(w.y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<int>(w.x);
      e.button.y = static_cast<int>(w.y);
    }
    SDL_PushEvent(&e);
    front->PumpEvents();
    engine.Step();
  };
  mouse(SDL_MOUSEBUTTONDOWN, {560, 300});
  for (int x = 540; x >= 300; x -= 20) mouse(SDL_MOUSEMOTION, {static_cast<float>(x), 300});
  mouse(SDL_MOUSEBUTTONUP, {300, 300});
  engine.Advance(3.0f);
  EXPECT_EQ(snap->Selected, 2);
  EXPECT_NEAR(snap->ScrollPanel->anchoredPosition().x, -2.0f * snap->bttnDistance, 2.0f);
  EXPECT_EQ(engine.scene().name(), "Lobby");  // a drag is no click on the card's button
}

// --- the machines --------------------------------------------------------------------------------

class MachineScreenTest : public GameScreensTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    engine.LoadScene(GetParam());
    ASSERT_TRUE(SlotMachine::Instance);
  }
};

TEST_P(MachineScreenTest, ReelsShowTheSymbolsTheCellsHold) {
  PlayResult r = Spins(3);
  ASSERT_TRUE(r.ok) << r.error;
  // A win's markers stand in for their symbols for a while, and free spins play by themselves:
  // wait until the reels rest with every symbol on show.
  const auto resting = [] {
    Ref<SlotMachine> machine = SlotMachine::Instance;
    if (!MachineIdle() || machine->totalFreeSpins > 0) return false;
    if (machine->bigWinAnim && machine->bigWinAnim->isShown()) return false;  // a count-up over the reels
    for (const Ref<Line>& line : machine->lineList) {
      for (const Ref<Tile>& cell : line->items) {
        if (cell->choideRenderer && cell->choideRenderer->activeSelf()) return false;
      }
    }
    return true;
  };
  for (int frame = 0; frame < 60 * 300 && !resting(); ++frame) engine.Step();
  engine.Advance(1.0f);  // panels fade out
  ASSERT_TRUE(resting());
  Picture p = Frame();
  if (const char* dump = std::getenv("SLOTS_DUMP_FRAME")) {
    const std::vector<uint8_t> png = EncodePng(p);
    std::ofstream(dump, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  EXPECT_GT(test::DistinctColours(p), 200);
  Ref<SlotMachine> m = SlotMachine::Instance;
  const auto& pays = m->payTable->settingPays;
  int checked = 0;
  for (int c = 0; c < 5; ++c)
    for (int row = 0; row < 3; ++row) {
      Ref<Tile> tile = m->lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(row + 2)];
      ASSERT_TRUE(tile);
      ObjectRef shape = tile->gameObject().Find("Shape");
      Ref<SpriteRenderer> sr = shape->GetComponent<SpriteRenderer>();
      ASSERT_TRUE(sr && sr->sprite);
      glm::vec2 corners[4];
      ASSERT_TRUE(SpriteCorners(*shape, sr->sprite, corners));
      // The cell's own symbol is the best match among all the machine's symbols.
      int held = tile->GetTileType(), best = -1, bestScore = -1;
      for (size_t s = 0; s < pays.size(); ++s) {
        int score = MatchingSamples(p, corners, PictureOf(pays[s].sprite.path()));
        if (score > bestScore) {
          bestScore = score;
          best = static_cast<int>(s);
        }
      }
      EXPECT_EQ(best, held) << "column " << c << " row " << row << ": holds "
                            << pays[static_cast<size_t>(held)].sprite.path();
      EXPECT_GE(bestScore, 8) << "column " << c << " row " << row;
      ++checked;
    }
  EXPECT_EQ(checked, 15);
}

TEST_P(MachineScreenTest, BalanceBetAndWinLabelsAreDrawn) {
  ASSERT_TRUE(Spins(1).ok);
  Ref<SlotMachine> m = SlotMachine::Instance;
  for (Ref<Text> label : {m->moneyLabel, m->betLabel, m->lineBetLabel, m->winLabel}) {
    ASSERT_TRUE(label);
    ASSERT_FALSE(label->plainText().empty()) << label->gameObject().name();
    Picture with = Frame();
    std::string text = label->text;
    label->text.clear();
    Picture without = Frame();
    label->text = text;
    auto rect = LayoutRect(label->gameObject());
    ASSERT_TRUE(rect);
    EXPECT_GT(DifferingPixels(with, without, *rect), 40) << label->gameObject().name() << " \"" << text << "\"";
  }
}

TEST_P(MachineScreenTest, APayingLineIsDrawnAfterAWinningSpin) {
  Ref<SlotMachine> m = SlotMachine::Instance;
  std::vector<Ref<LineRenderer>> shown;
  for (int spin = 0; spin < 40 && shown.empty(); ++spin) {
    PlayResult r = Spins(1);
    ASSERT_TRUE(r.ok) << r.error;
    for (const ObjectRef& root : engine.scene().roots())
      for (const Ref<LineRenderer>& l : root->GetComponentsInChildren<LineRenderer>())
        if (l->isActiveAndEnabled()) shown.push_back(l);
  }
  ASSERT_FALSE(shown.empty()) << "no paying line in 40 spins";
  Picture with = Frame();
  for (const auto& l : shown) l->SetEnabled(false);
  Picture without = Frame();
  int samples = 0, differing = 0;
  for (const auto& l : shown) {
    auto a = WorldToLayout(l->GetPosition(0)), b = WorldToLayout(l->GetPosition(1));
    ASSERT_TRUE(a && b);
    for (int i = 1; i < 10; ++i) {
      glm::vec3 q = *a + (*b - *a) * (static_cast<float>(i) / 10.0f);
      glm::ivec2 px = LayoutPixel({q.x, q.y});
      ++samples;
      if (ColorDistance(PixelAt(with, px.x, px.y), PixelAt(without, px.x, px.y)) > 40) ++differing;
    }
  }
  EXPECT_GT(differing, samples * 8 / 10) << differing << " of " << samples;
}

TEST_P(MachineScreenTest, ClickingTheSpinButtonStartsASpin) {
  engine.Advance(1.0f);
  Ref<SlotMachine> m = SlotMachine::Instance;
  ASSERT_TRUE(MachineIdle());
  const int before = m->totalSpin;
  ASSERT_TRUE(ClickObject(*front, engine, m->butSpin));
  EXPECT_FALSE(MachineIdle());
  EXPECT_EQ(m->totalSpin, before + 1);
}

// A panel smaller than the screen keeps presses from the buttons beside it while it shows;
// its own buttons still work, and once it is gone the machine's buttons do again.
TEST_P(MachineScreenTest, ButtonsBesideAnOpenPanelTakeNoPress) {
  engine.Advance(1.0f);
  Ref<SlotMachine> m = SlotMachine::Instance;
  ASSERT_TRUE(MachineIdle());
  ASSERT_TRUE(SoundSettings::Instance);
  SoundSettings::Instance->Open();
  engine.Advance(1.0f);
  const int spins = m->totalSpin;
  const double bet = m->totalBet;
  for (const char* name : {"PlusBet", "PlusLine", "History", "Info"}) {
    ObjectRef button = engine.scene().FindObject(name);
    ASSERT_TRUE(button) << name;
    ASSERT_TRUE(ClickObject(*front, engine, button));
  }
  ASSERT_TRUE(ClickObject(*front, engine, m->butSpin));
  EXPECT_EQ(m->totalSpin, spins);
  EXPECT_EQ(m->totalBet, bet);
  EXPECT_FALSE(m->inPaytable);
  ASSERT_TRUE(MachineScreens::Instance && MachineScreens::Instance->historyPanel);
  EXPECT_FALSE(MachineScreens::Instance->historyPanel->isShown());
  EXPECT_TRUE(SoundSettings::Instance->panel->isShown()) << "the panel is still the one on top";
  ASSERT_TRUE(ClickObject(*front, engine, engine.scene().FindObject("Settings")->Find("Close")));
  engine.Advance(1.0f);
  EXPECT_FALSE(SoundSettings::Instance->panel->isShown());
  ASSERT_TRUE(ClickObject(*front, engine, m->butSpin));
  EXPECT_EQ(m->totalSpin, spins + 1);
}

TEST_P(MachineScreenTest, SpaceSpinsAndTheLobbyButtonGoesBack) {
  engine.Advance(1.0f);
  Ref<SlotMachine> m = SlotMachine::Instance;
  const int before = m->totalSpin;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  front->PumpEvents();
  engine.Step();
  EXPECT_EQ(m->totalSpin, before + 1);
  PlayPlan wait;
  wait.idle = MachineIdle;
  ASSERT_TRUE(PlaySpins(*front, engine, wait).ok);
  ObjectRef lobby = engine.scene().FindObject("Lobby");
  ASSERT_TRUE(lobby);
  ASSERT_TRUE(ClickObject(*front, engine, lobby));
  EXPECT_EQ(engine.scene().name(), "Lobby");
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineScreenTest, ::testing::Values("Game", "Game2", "Game3"),
                         [](const auto& tc) { return std::string(tc.param); });

}  // namespace
}  // namespace slots
