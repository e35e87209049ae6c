// The coin wheel on the screen the scene builder makes (scenes/coin_wheel_panel.h): its layout
// of segments and lights, the coins and how they are stored, the spin with its physics (the
// prize the pointer reports, the pegs' ticks), the button rule, an empty prize list, a spin cut
// off before its stop, the count-up, the tick voices and the light patterns; and the fortune
// wheel's own light ring.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "bonus/fortune_wheel.h"
#include "bonus/wheel_controller.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "rules/machine_data.h"
#include "scenes/coin_wheel_panel.h"
#include "scenes/feature_panels.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

float Mod360(float a) {
  float m = std::fmod(a, 360.0f);
  return m < 0 ? m + 360.0f : m;
}

class CoinWheelTest : public ::testing::Test {
 protected:
  // `edit` runs on the built panel before its components wake.
  void Build(const std::function<void(Settings&)>& before = {},
             const std::function<void(FortuneWheelConfig&, FortuneWheel&)>& edit = {}) {
    if (before) before(Settings::Store());
    engine = std::make_unique<Engine>();
    engine->BuildScene("Coins", [&] {
      ObjectRef canvas = GameObject::Create("Canvas");
      canvas->AddComponent<Canvas>();
      canvas->AddComponent<RectTransform>()->SetSizeDelta({800, 480});
      panel = BuildCoinWheelPanel(canvas, [] {});
      // Components wake once the whole scene is built: the edit comes before their creation.
      if (edit) edit(*panel->GetComponent<FortuneWheelConfig>(), *panel->GetComponent<FortuneWheel>());
    });
    wheel = FortuneWheel::Instance();
    config = FortuneWheelConfig::Instance();
    panel->GetComponent<Animator>()->SetTrigger("Show");
    engine->Step();
  }

  // Clicks SPIN and steps until the prize is paid; the scripted target decides the stop.
  void SpinTo(int32_t target, float frame = 0.02f) {
    wheel->random = Random::Scripted({static_cast<double>(target)});
    ASSERT_TRUE(wheel->spinButton->Click());
    Finish(frame);
  }
  void Finish(float frame = 0.02f) {
    for (int i = 0; i < 5000 && wheel->spinning; ++i) engine->Step(frame);
    ASSERT_FALSE(wheel->spinning);
  }
  int32_t StoredCoins() {
    Settings::ResetStore();  // read back what the file holds
    return Settings::Store().GetInt(FortuneWheel::COINS_COUNT, -1);
  }
  bool LightOn(size_t i) const { return wheel->lightObjs[i]->spRend->sprite == wheel->dots[1]; }

  test::ScopedDataDir data;
  std::unique_ptr<Engine> engine;
  ObjectRef panel;
  Ref<FortuneWheel> wheel;
  Ref<FortuneWheelConfig> config;
};

TEST_F(CoinWheelTest, CreationLaysOutSegmentsAndLightsAndReadsTheCoins) {
  Build();
  ASSERT_TRUE(wheel && config);
  EXPECT_EQ(FortuneWheel::Instance().get(), wheel.get()) << "the first live one";
  EXPECT_EQ(wheel->rewardCount(), 8);
  EXPECT_FLOAT_EQ(wheel->anglePerReward, 45.0f);
  ASSERT_EQ(wheel->wheelParts.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(wheel->wheelParts[i]->index, static_cast<int32_t>(i));
    EXPECT_EQ(wheel->wheelParts[i]->valueText->text, std::to_string(kCoinWheelPrizes[i])) << "plain digits";
    EXPECT_NEAR(Mod360(wheel->wheelParts[i]->transform().localEulerAngles().z), Mod360(-45.0f * static_cast<float>(i)),
                0.01f);
  }
  // 30 lights on 37 places of 9 degrees (360 / 37 truncated); places 7 to 13 stay empty.
  ASSERT_EQ(wheel->lightCount(), 30);
  EXPECT_FLOAT_EQ(wheel->anglePerLight, 9.0f);
  for (int32_t k = 0; k < 30; ++k) {
    const int32_t place = k < 7 ? k : k + 7;
    EXPECT_NEAR(Mod360(wheel->lightObjs[static_cast<size_t>(k)]->transform().localEulerAngles().z),
                Mod360(-9.0f * static_cast<float>(place)), 0.01f)
        << "light " << k;
  }
  // First start: 3000 coins, shown with the thousands separator.
  EXPECT_EQ(wheel->Coins(), 3000);
  EXPECT_EQ(wheel->coinsText->text, "3,000");
  EXPECT_TRUE(wheel->spinButton->interactable);
  EXPECT_EQ(wheel->SelectedReward(), 0) << "the pointer rests on segment 0";
  EXPECT_EQ(wheel->selectedText->text, "");
}

// Each target stops the wheel with its segment under the pointer, and the pointer's trigger
// pays it; every change of the coins is in the file at once, the spin's debit with the prize due.
TEST_F(CoinWheelTest, ASpinPaysTheSegmentThePointerReportsAndStoresEveryChange) {
  Build();
  int32_t coins = 3000;
  for (const int32_t target : {0, 3, 6, 7, 8, 11}) {
    SCOPED_TRACE(target);
    const int32_t prize = kCoinWheelPrizes[static_cast<size_t>(target % 8)];
    wheel->random = Random::Scripted({static_cast<double>(target)});
    ASSERT_TRUE(wheel->spinButton->Click());
    EXPECT_TRUE(wheel->spinning);
    EXPECT_EQ(wheel->Coins(), coins - 300);
    EXPECT_EQ(StoredCoins(), coins - 300) << "the debit is saved at the press";
    EXPECT_EQ(Settings::Store().GetInt(FortuneWheel::kSpinKey, -1), prize) << "with the prize due";
    engine->Advance(3.0f, 0.02f);
    ASSERT_TRUE(wheel->spinning);
    const int32_t shown = wheel->SelectedReward();
    EXPECT_EQ(wheel->selectedText->text,
              FortuneWheelConfig::GetValueFormated(kCoinWheelPrizes[static_cast<size_t>(shown)]));
    Finish();
    coins += prize - 300;
    EXPECT_NEAR(Mod360(wheel->wheelAngle()), Mod360(45.0f * static_cast<float>(target)), 0.01f);
    EXPECT_EQ(wheel->Coins(), coins);
    EXPECT_EQ(StoredCoins(), coins);
    EXPECT_FALSE(Settings::Store().HasKey(FortuneWheel::kSpinKey));
    EXPECT_EQ(wheel->SelectedReward(), 0);
    EXPECT_EQ(wheel->selectedText->text, "") << "nothing shown at rest";
    // The count-up runs from the balance before the prize to the new one.
    engine->Advance(1.6f, 0.02f);
    EXPECT_EQ(wheel->coinsText->text, FortuneWheelConfig::GetValueFormated(coins));
  }
}

// The prize is the segment the pointer last entered, not the target: a wheel turned by hand
// between its segments' physics and the stop pays what the pointer reports.
TEST_F(CoinWheelTest, GivePrizePaysTheReportedSegment) {
  Build();
  wheel->spinning = true;
  wheel->SetSelectedReward(2);
  EXPECT_EQ(wheel->selectedText->text, "200");
  wheel->GivePrize();
  EXPECT_EQ(wheel->Coins(), 3000 + kCoinWheelPrizes[2]);
  EXPECT_EQ(StoredCoins(), 3000 + kCoinWheelPrizes[2]);
  // Out of range indices are clamped.
  wheel->SetSelectedReward(99);
  EXPECT_EQ(wheel->SelectedReward(), 7);
  wheel->SetSelectedReward(-3);
  EXPECT_EQ(wheel->SelectedReward(), 0);
}

// Pegs strike the pointer once each as they pass: five whole turns and the target's part of
// one, the same every time and at any frame rate (the physics keeps fixed steps of game
// time); ticks beyond five at once are dropped.
TEST_F(CoinWheelTest, PegsTickAsTheyPassTheSameAtAnyFrameRate) {
  for (const float frame : {0.05f, 0.02f, 1.0f / 60.0f, 1.0f / 144.0f, 0.003f}) {
    SCOPED_TRACE(frame);
    Build();
    const int32_t before = wheel->ticksPlayed() + wheel->ticksDropped();
    const int32_t coins = wheel->Coins();
    SpinTo(3, frame);
    // From segment 0 to 5 turns + 135 degrees: 40 pegs, then 3 more.
    EXPECT_EQ(wheel->ticksPlayed() + wheel->ticksDropped() - before, 43);
    EXPECT_EQ(wheel->Coins(), coins - 300 + kCoinWheelPrizes[3]);
  }

  ASSERT_EQ(wheel->audSource.size(), FortuneWheel::kTickVoices);
  for (const auto& voice : wheel->audSource) voice->Stop();
  const int32_t played = wheel->ticksPlayed(), dropped = wheel->ticksDropped();
  for (int i = 0; i < 6; ++i) wheel->PlayHitClip();
  EXPECT_EQ(wheel->ticksPlayed() - played, 5);
  EXPECT_EQ(wheel->ticksDropped() - dropped, 1);
  for (const auto& voice : wheel->audSource) EXPECT_EQ(voice->clip, config->tingSound);
}

// With exactly the cost a spin is allowed and leaves 0 before the prize: the button stays off
// even when the prize pays for another. Below the cost a press does nothing and saves nothing.
TEST_F(CoinWheelTest, TheButtonGoesByTheBalanceBeforeThePrize) {
  Build([](Settings& s) { s.SetInt(FortuneWheel::COINS_COUNT, 300); });
  EXPECT_EQ(wheel->Coins(), 300);
  SpinTo(4);  // 500
  EXPECT_EQ(wheel->Coins(), 500);
  EXPECT_FALSE(wheel->spinButton->interactable);
  wheel->random = Random::Scripted({1});  // 50
  wheel->onClickSpinNow();                // a press past the button: 500 covers it
  Finish();
  EXPECT_EQ(wheel->Coins(), 250);
  EXPECT_FALSE(wheel->spinButton->interactable) << "200 before the prize";

  Build([](Settings& s) { s.SetInt(FortuneWheel::COINS_COUNT, 299); });
  EXPECT_FALSE(wheel->spinButton->interactable);
  const int64_t writes = Settings::Store().writes();
  wheel->onClickSpinNow();
  EXPECT_FALSE(wheel->spinning);
  EXPECT_EQ(wheel->Coins(), 299);
  EXPECT_EQ(Settings::Store().writes(), writes);
}

TEST_F(CoinWheelTest, AnEmptyPrizeListSpinsNothing) {
  Build({}, [](FortuneWheelConfig& c, FortuneWheel&) { c.prizes.clear(); });
  EXPECT_EQ(wheel->rewardCount(), 0);
  EXPECT_FLOAT_EQ(wheel->anglePerReward, 0.0f);
  EXPECT_TRUE(wheel->wheelParts.empty());
  wheel->onClickSpinNow();
  wheel->StartSpin();
  engine->Advance(1.0f);
  EXPECT_FALSE(wheel->spinning);
  EXPECT_EQ(wheel->Coins(), 3000);
  wheel->SetSelectedReward(4);
  EXPECT_EQ(wheel->SelectedReward(), 0);
  wheel->GivePrize();
  EXPECT_EQ(wheel->Coins(), 3000);
}

// A quit or a kill between the press and the stop: the debit is stored with the prize due,
// which the next start pays, once.
TEST_F(CoinWheelTest, ASpinCutOffIsPaidAtTheNextStart) {
  Build();
  wheel->random = Random::Scripted({6});  // 1,500
  ASSERT_TRUE(wheel->spinButton->Click());
  engine->Advance(1.0f);
  engine.reset();  // the scene ends mid-spin
  EXPECT_EQ(StoredCoins(), 2700);
  Build();
  EXPECT_EQ(wheel->Coins(), 2700 + 1500);
  EXPECT_EQ(StoredCoins(), 4200);
  EXPECT_FALSE(Settings::Store().HasKey(FortuneWheel::kSpinKey));
  Build();
  EXPECT_EQ(wheel->Coins(), 4200) << "paid once";
}

TEST_F(CoinWheelTest, LightsIdleInAlternationAndChaseWhileSpinning) {
  Build();
  wheel->lightRandom = Random::Scripted({29, 29, 29});
  wheel->AnimateWheel(true);
  for (size_t i = 0; i < 30; ++i) EXPECT_FALSE(LightOn(i));
  engine->Advance(0.21f, 0.01f);
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(LightOn(i), i % 2 == 1) << i;
  engine->Advance(0.2f, 0.01f);
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(LightOn(i), i % 2 == 0) << i;

  // Three chasers of two lights, at 0, 10 and 20.
  wheel->AnimateWheel(false);
  engine->Advance(0.06f, 0.01f);
  for (size_t i = 0; i < 30; ++i)
    EXPECT_EQ(LightOn(i), i == 0 || i == 1 || i == 10 || i == 11 || i == 20 || i == 21) << i;
}

// The fortune wheel is ringed by lights that switch between the two patterns by themselves.
TEST(LightFlashTest, TheFortuneWheelIsRingedByLights) {
  test::ScopedDataDir data;
  Engine engine;
  MachineData m;
  m.gameID = "game";
  m.title = "Test";
  m.wheel = {{"A", 100}, {"B", 200}};
  ObjectRef panel;
  engine.BuildScene("Game", [&] {
    ObjectRef canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>()->SetSizeDelta({800, 480});
    panel = BuildWheelPanel(canvas, m);
  });
  engine.Step();
  const Ref<LightFlash> flash = panel->GetComponentInChildren<LightFlash>();
  ASSERT_TRUE(flash);
  ASSERT_EQ(flash->lightCount(), 32);
  // Hidden, the ring keeps nothing scheduled: an idle scene lets the frame loop sleep.
  engine.Advance(1.0f);
  EXPECT_EQ(engine.nextScheduledTime(), std::numeric_limits<double>::infinity());
  panel->GetComponent<WheelController>()->OpenWheel();
  int changes = 0;
  std::vector<bool> last(32, false);
  for (int frame = 0; frame < 1500; ++frame) {  // 30 s: several RandomAnimate turns
    engine.Step(0.02f);
    for (size_t i = 0; i < 32; ++i) {
      const bool on = flash->lightObjs[i]->spRend->sprite == flash->dots[1];
      changes += on != last[i];
      last[i] = on;
    }
  }
  EXPECT_GT(changes, 100);
}

}  // namespace
}  // namespace slots
