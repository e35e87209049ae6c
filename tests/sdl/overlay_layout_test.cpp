// Where a machine screen's badges, side buttons and effects lie (layout pixels): none covers
// the reel window (and so no winning line drawn across it) or its frame, another badge or a
// label of the two strips, and the free-spin counter is on show only while a series runs.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/random.h"
#include "core/line.h"
#include "core/panel_children.h"
#include "core/slot_machine.h"
#include "core/tile.h"
#include "paytable/pay_table.h"
#include "platform/engine.h"
#include "platform/sdl/front_end.h"
#include "platform/settings.h"
#include "progression/experience.h"
#include "rules/scoring.h"
#include "scenes/machine_scene.h"
#include "scenes/ui_builder.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Box {
  std::string name;
  glm::vec4 r;  // x, y, width, height
};

bool Overlap(const glm::vec4& a, const glm::vec4& b) {
  return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

bool Inside(const glm::vec4& inner, const glm::vec4& outer) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.x + inner.z <= outer.x + outer.z + 0.5f &&
         inner.y + inner.w <= outer.y + outer.w + 0.5f;
}

std::string Show(const glm::vec4& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.z) + " x " +
         std::to_string(r.w) + ")";
}

class OverlayLayout : public ::testing::TestWithParam<const char*> {
 protected:
  ~OverlayLayout() override { Random::Game().Seed(0x5eed); }

  void Build(const std::function<void(Settings&)>& prepare = {}) {
    Settings& store = Settings::Store();
    SlotMachine::ForgetInterruptedPlay(store);
    store.SetString(SlotMachine::kServerUrlKey, "http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
    if (prepare) prepare(store);
    store.Save();
    Random::Game().Seed(42);
    const MachineData data = LoadMachineSceneData(GetParam());
    engine.BuildScene(GetParam(), [&] { BuildMachineScene(data); });
    m = SlotMachine::Instance;
    ASSERT_TRUE(m);
    engine.Step(kFrame);
  }

  glm::vec4 RectOf(const ObjectRef& o) {
    EXPECT_TRUE(o);
    if (!o) return glm::vec4(0.0f);
    const auto r = LayoutRect(*o);
    EXPECT_TRUE(r.has_value()) << o->name();
    return r.value_or(glm::vec4(0.0f));
  }
  glm::vec4 Named(const std::string& name) { return RectOf(engine.scene().FindObject(name)); }

  ObjectRef Booster() const {
    for (const SettingBonus& b : m->payTable->settingBonus) {
      if (b.tyleStyle == TyleStyle::Other && b.bonusObj) return b.bonusObj;
    }
    return {};
  }

  // The reel window as the cells are cut to it, through the camera.
  glm::vec4 ClippedWindow() {
    const auto clip = WorldClipOf(m->lineList[0]->items[3]->gameObject());
    EXPECT_TRUE(clip.has_value());
    if (!clip) return glm::vec4(0.0f);
    const auto a = WorldToLayout(glm::vec3(clip->min.x, 0.0f, clip->min.z));
    const auto b = WorldToLayout(glm::vec3(clip->max.x, 0.0f, clip->max.z));
    EXPECT_TRUE(a && b);
    if (!a || !b) return glm::vec4(0.0f);
    return glm::vec4(std::min(a->x, b->x), std::min(a->y, b->y), std::abs(b->x - a->x), std::abs(b->y - a->y));
  }

  // The labels and buttons of the two strips and the margins' own buttons.
  std::vector<Box> StripItems() {
    std::vector<Box> out;
    for (const char* name :
         {"Lobby",           "Balance",        "Level",      "Rank",      "LabelJackpot", "Exit",
          "History",         "SettingsButton", "Info",       "CoinWheel", "LinesCaption", "MinusLine",
          "LineLabel",       "PlusLine",       "BetCaption", "MinusBet",  "LineBetLabel", "PlusBet",
          "TotalBetCaption", "TotalBet",       "WinCaption", "Win",       "Spin"}) {
      out.push_back({name, Named(name)});
    }
    return out;
  }

  // Steps until the condition holds (at most `limit` seconds of game time).
  bool StepUntil(const std::function<bool()>& done, float limit) {
    for (float t = 0; t < limit; t += kFrame) {
      if (done()) return true;
      engine.Step(kFrame);
    }
    return done();
  }

  test::ScopedDataDir data;
  test::RefusingPort refusing;
  Engine engine;
  Ref<SlotMachine> m;
};

TEST_P(OverlayLayout, BadgesButtonsAndEffectsStayClearOfTheReelsTheStripsAndEachOther) {
  Build();
  const glm::vec4 window = ui::margins::kReelWindow;
  const glm::vec4 clipped = ClippedWindow();
  EXPECT_TRUE(Inside(clipped, window)) << "the cells are cut inside the frame's window: " << Show(clipped);
  EXPECT_GT(clipped.w, window.w * 0.95f) << "three whole rows show";

  // A window with a paying middle line and a booster symbol, evaluated: the opening goes
  // wherever the evaluation puts it.
  const ObjectRef booster = Booster();
  ASSERT_TRUE(booster);
  const SymbolTable& t = m->symbolTable();
  ASSERT_GE(t.normalCount, 6);
  for (int c = 0; c < kReelCount; ++c) {
    for (int r = 0; r < kRowCount; ++r) {
      const int32_t symbol = r == 1 && c < 3 ? t.normals[5] : t.normals[static_cast<size_t>((c % 2) * 3 + r)];
      m->lineList[static_cast<size_t>(c)]->items[static_cast<size_t>(r + 2)]->SetTileType(symbol);
    }
  }
  m->lineList[4]->items[2]->SetTileType(m->otherIndex);
  m->FindMatch(0, 2);
  ASSERT_EQ(m->stats.features.boosters, 1);
  ASSERT_TRUE(booster->GetChild(booster_child::kOpening)->GetComponent<Animator>()->isShown());

  const ObjectRef card = m->cardRandom->GetChild(card_child::kSymbol);
  card->transform().SetPosition(m->cardRandom->GetChild(card_child::kRest)->transform().position());  // at rest
  const Ref<Experience> experience = m->gameObject().GetComponent<Experience>();
  ASSERT_TRUE(experience && experience->fxLVUP);

  const std::vector<Box> overlays = {
      {"booster opening", RectOf(booster->GetChild(booster_child::kOpening))},
      {"booster countdown", RectOf(booster->GetChild(booster_child::kCountdown))},
      {"free-spin counter", RectOf(m->freeSpinsObject)},
      {"series card", RectOf(card->GetChild(0))},
      {"chest button", RectOf(m->butTreasure)},
      {"risk button", RectOf(m->butRisk)},
  };
  const std::vector<Box> strips = StripItems();
  for (size_t i = 0; i < overlays.size(); ++i) {
    const Box& a = overlays[i];
    SCOPED_TRACE(a.name + " " + Show(a.r));
    EXPECT_GT(a.r.z * a.r.w, 0.0f);
    EXPECT_FALSE(Overlap(a.r, ui::margins::kReelFrame)) << "covers the reels or their frame";
    EXPECT_TRUE(Inside(a.r, {0, 80, 800, 338})) << "between the strips";
    for (const glm::vec4& d : ui::margins::kDecorations) EXPECT_FALSE(Overlap(a.r, d)) << "covers a decoration";
    for (const Box& s : strips) EXPECT_FALSE(Overlap(a.r, s.r)) << "covers " << s.name << " " << Show(s.r);
    for (size_t j = i + 1; j < overlays.size(); ++j) {
      // The opening closes when its countdown opens: they take turns in one place.
      if (a.name == "booster opening" && overlays[j].name == "booster countdown") continue;
      EXPECT_FALSE(Overlap(a.r, overlays[j].r)) << "covers the " << overlays[j].name << " " << Show(overlays[j].r);
    }
  }

  // The short notices ("FREE SPINS GO ON: 8 LEFT") sit on the frame's top rim, above the
  // window and off the margins' badges.
  const glm::vec4 notice = RectOf(m->noticeLabel->object());
  EXPECT_FALSE(Overlap(notice, window)) << Show(notice);
  for (const Box& a : overlays) EXPECT_FALSE(Overlap(notice, a.r)) << "the notice covers the " << a.name;

  // The wheel and the risk game cover the whole screen while they play: the badges draw
  // under them (a canvas draws its children in order).
  const ObjectRef canvas = booster->parent();
  auto indexOf = [&](const ObjectRef& o) {
    for (size_t i = 0; i < canvas->childCount(); ++i)
      if (canvas->GetChild(i) == o) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(indexOf(booster), 0);
  for (const SettingBonus& b : m->payTable->settingBonus) {
    if ((b.tyleStyle == TyleStyle::Bonus || b.tyleStyle == TyleStyle::Wild) && b.bonusObj) {
      EXPECT_GT(indexOf(b.bonusObj), indexOf(booster)) << b.bonusObj->name() << " draws above the booster's badges";
      EXPECT_GT(indexOf(b.bonusObj), indexOf(m->freeSpinsObject))
          << b.bonusObj->name() << " above the free-spin counter";
    }
  }

  // The level-up effect plays over the level bar it celebrates, clear of the reels and the
  // balance and rank beside it.
  const glm::vec4 levelUp = RectOf(experience->fxLVUP);
  EXPECT_FALSE(Overlap(levelUp, window)) << Show(levelUp);
  for (const char* name : {"Balance", "Rank"}) EXPECT_FALSE(Overlap(levelUp, Named(name))) << name;

  // The strip's own labels keep apart too (the level caption had the balance at its edge).
  for (size_t i = 0; i < strips.size(); ++i) {
    for (size_t j = i + 1; j < strips.size(); ++j) {
      EXPECT_FALSE(Overlap(strips[i].r, strips[j].r)) << strips[i].name << " and " << strips[j].name;
    }
  }
}

TEST_P(OverlayLayout, TheFreeSpinCounterShowsOnlyWhileASeriesRuns) {
  const std::string machine = [] {
    const MachineData d = LoadMachineSceneData(GetParam());
    return d.gameID;
  }();
  Build([&](Settings& s) {
    s.SetString("freeSeries", "{\"machine\":\"" + machine + "\",\"left\":1,\"symbol\":0,\"bet\":0,\"lanes\":9}");
  });
  const Ref<Animator> counter = m->freeSpinsObject->GetComponent<Animator>();
  const Ref<Animator> card = m->cardRandom->GetChild(card_child::kSymbol)->GetComponent<Animator>();
  ASSERT_TRUE(counter && card);
  EXPECT_TRUE(counter->isShown()) << "a series taken up at start";
  EXPECT_EQ(m->freeSpinsLabel->text, "1");
  EXPECT_TRUE(card->isShown()) << "with its card at rest";
  // It bobs about its own place in the margin, clear of the buttons above it.
  for (int i = 0; i < 4; ++i) {
    engine.Advance(0.4f, kFrame);
    const glm::vec4 r = RectOf(m->cardRandom->GetChild(card_child::kSymbol)->GetChild(0));
    EXPECT_NEAR(r.y + r.w * 0.5f, ui::margins::kCardRest.y, 8.0f) << Show(r);
    EXPECT_FALSE(Overlap(r, Named("CoinWheel"))) << Show(r);
  }

  // Its last spin plays by itself; then neither the counter (at 0) nor the card stays.
  ASSERT_TRUE(StepUntil([&] { return m->stats.freeSpinsPlayed >= 1; }, 30.0f));
  ASSERT_TRUE(StepUntil([&] { return !m->inBonus && m->isInput && m->series().left == 0; }, 30.0f));
  engine.Advance(8.0f, kFrame);
  EXPECT_EQ(m->totalFreeSpins, 0);
  EXPECT_FALSE(counter->isShown());
  EXPECT_FALSE(card->isShown());

  // A fresh machine shows no counter at all.
  Build();
  EXPECT_FALSE(m->freeSpinsObject->GetComponent<Animator>()->isShown());
  EXPECT_FALSE(m->cardRandom->GetChild(card_child::kSymbol)->GetComponent<Animator>()->isShown());

  // A series won here: its card is drawn in the middle of the screen, then goes to its place
  // in the margin and bobs there.
  engine.Advance(1.0f, kFrame);
  m->totalFreeSpins = 1;
  m->StartTask(m->FXRandom());
  engine.Advance(12.0f, kFrame);
  for (int i = 0; i < 4; ++i) {
    engine.Advance(0.4f, kFrame);
    const glm::vec4 r = RectOf(m->cardRandom->GetChild(card_child::kSymbol)->GetChild(0));
    EXPECT_NEAR(r.y + r.w * 0.5f, ui::margins::kCardRest.y, 8.0f) << Show(r);
    EXPECT_FALSE(Overlap(r, Named("CoinWheel"))) << Show(r);
  }
}

// The risk game covers the whole screen with its backdrop: the booster's badge, which shows
// while a booster runs, is drawn before it (under it), like every other part of the machine
// screen, and only the risk panel itself is drawn after it.
TEST_P(OverlayLayout, TheRiskGamesBackdropCoversTheBoosterBadge) {
  Build();
  const ObjectRef booster = Booster();
  ASSERT_TRUE(booster && m->riskBackground);
  ASSERT_EQ(booster->parent(), m->riskBackground->parent()) << "both drawn in the same canvas";
  EXPECT_LT(booster->siblingIndex(), m->riskBackground->siblingIndex());
  for (const SettingBonus& b : m->payTable->settingBonus) {
    if (b.tyleStyle == TyleStyle::Wild && b.bonusObj) {
      EXPECT_GT(b.bonusObj->siblingIndex(), m->riskBackground->siblingIndex()) << "the risk panel over its backdrop";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, OverlayLayout, ::testing::Values("Game", "Game2", "Game3"));

}  // namespace
}  // namespace slots
