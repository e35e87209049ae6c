// The coin wheel's screen and the fortune wheel's light ring.
#include "scenes/coin_wheel_panel.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

#include "bonus/fortune_wheel.h"
#include "core/slot_machine.h"
#include "platform/animation.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "scenes/ui_builder.h"

namespace slots {

namespace {

using ui::AddImage;
using ui::AddText;
using ui::CentreOf;
using ui::MakeUi;

constexpr glm::vec2 kLayout{800.0f, 480.0f};
constexpr float kWheelSize = 300.0f;
constexpr int32_t kLights = 30;

// A light: a holder at the ring's centre (turned to its place), its picture out at the rim.
ObjectRef MakeLight(const std::string& name, ObjectRef parent, float radius) {
  ObjectRef holder = MakeUi(name, std::move(parent), {0.0f, 0.0f}, {0.0f, 0.0f});
  ObjectRef dot = MakeUi("Dot", holder, {0.0f, radius}, {14.0f, 14.0f});
  AddImage(dot, "ui/light_off.png");
  holder->AddComponent<DotLight>();
  return holder;
}

}  // namespace

ObjectRef BuildLightRing(ObjectRef parent, glm::vec2 centre, float radius, int32_t lights, Ref<Animator> shownBy) {
  ObjectRef ring = MakeUi("Lights", std::move(parent), centre, {2.0f * radius, 2.0f * radius});
  ring->SetActive(false);  // its components wake once the lights are all there
  const int32_t step = lights > 0 ? 360 / lights : 0;
  for (int32_t i = 0; i < lights; ++i) {
    ObjectRef light = MakeLight("Light" + std::to_string(i), ring, radius);
    light->transform().SetLocalEulerAngles(glm::vec3(0.0f, 0.0f, -static_cast<float>(i * step)));
  }
  Ref<LightFlash> flash = ring->AddComponent<LightFlash>();
  flash->lightsParent = ring;
  flash->shownBy = std::move(shownBy);
  flash->dots = {resources::LoadSprite("ui/light_off.png"), resources::LoadSprite("ui/light_on.png")};
  ring->SetActive(true);
  return ring;
}

ObjectRef BuildCoinWheelPanel(ObjectRef parent, std::function<void()> onClose) {
  ObjectRef root = MakeUi("CoinWheelPanel", parent, CentreOf(parent), kLayout);
  root->SetActive(false);
  AddImage(root, "ui/risk_background.png", true);  // a screen of its own; takes the pointer
  Ref<Animator> animator = ui::AddAnimator(root, true);

  const glm::vec2 centre{-110.0f, -30.0f};
  const float rim = kWheelSize * 0.5f;
  ObjectRef wheel = MakeUi("Wheel", root, centre, {kWheelSize, kWheelSize});
  AddImage(wheel, "ui/coin_wheel.png");
  ObjectRef parts = MakeUi("Parts", wheel, {0.0f, 0.0f}, {0.0f, 0.0f});
  ObjectRef part = MakeUi("Part", parts, {0.0f, 0.0f}, {0.0f, 0.0f});
  Ref<Text> value = AddText(MakeUi("Value", part, {0.0f, rim * 0.68f}, {84.0f, 30.0f}), "", 22, Color32(255, 245, 200));
  Ref<WheelPart> wheelPart = part->AddComponent<WheelPart>();
  wheelPart->valueText = value;
  // Pegs where two of the eight segments meet, inside the rim.
  constexpr int32_t kSegments = 8;
  for (int32_t i = 0; i < kSegments; ++i) {
    const float a = (90.0f - 45.0f * (static_cast<float>(i) + 0.5f)) * std::numbers::pi_v<float> / 180.0f;
    const float r = rim - 14.0f;
    ObjectRef peg = MakeUi("Peg" + std::to_string(i), wheel, {r * std::cos(a), r * std::sin(a)}, {12.0f, 12.0f});
    AddImage(peg, "ui/wheel_peg.png");
    peg->AddComponent<DotForSound>()->radius = 5.0f;
  }

  // The ring leaves a gap of seven places; turned by a quarter, the gap sits at the bottom.
  ObjectRef lights = MakeUi("Lights", root, centre, {0.0f, 0.0f});
  lights->transform().SetLocalEulerAngles(glm::vec3(0.0f, 0.0f, -90.0f));
  for (int32_t i = 0; i < kLights; ++i) MakeLight("Light" + std::to_string(i), lights, rim + 12.0f);

  // The pointer hangs over the top of the wheel; its tip reaches down to the pegs' ring.
  constexpr float kReach = 136.0f;
  ObjectRef pointer = MakeUi("Pointer", root, centre + glm::vec2(0.0f, kReach + 24.0f), {36.0f, 48.0f});
  AddImage(pointer, "ui/wheel_pointer.png");

  AddText(MakeUi("Title", root, {230.0f, 150.0f}, {300.0f, 44.0f}), "COIN WHEEL", 30, Color32(255, 235, 4, 255));
  AddText(MakeUi("Rule", root, {230.0f, 112.0f}, {300.0f, 24.0f}), "300 COINS A SPIN", 15);
  AddText(MakeUi("CoinsCaption", root, {230.0f, 70.0f}, {300.0f, 20.0f}), "COINS", 13);
  ObjectRef coinsBack = MakeUi("CoinsBack", root, {230.0f, 42.0f}, {170.0f, 36.0f});
  AddImage(coinsBack, "ui/label_bg.png");
  Ref<Text> coins = AddText(MakeUi("Coins", root, {230.0f, 42.0f}, {160.0f, 32.0f}), "", 20, Color32(255, 230, 120));
  Ref<Text> selected =
      AddText(MakeUi("Selected", root, {230.0f, -10.0f}, {300.0f, 40.0f}), "", 28, Color32(255, 235, 4, 255));
  // What coins are: this wheel's own game, no way to credits.
  AddText(MakeUi("CoinsAre", root, {230.0f, -150.0f}, {300.0f, 44.0f}),
          "Coins play this wheel, for fun.\nThey are not credits and buy no spins.", 13, Color32(220, 220, 240));
  ObjectRef spin = MakeUi("Spin", root, {230.0f, -80.0f}, {120.0f, 60.0f});
  AddImage(spin, "ui/btn_wheel_spin.png", true);
  Ref<Button> spinButton = spin->AddComponent<Button>();
  ObjectRef close = MakeUi("Close", root, {360.0f, 200.0f}, {40.0f, 40.0f});
  AddImage(close, "ui/btn_close.png", true);
  close->AddComponent<Button>()->onClick.AddListener([onClose] {
    if (onClose) onClose();
  });

  // The configuration first: it builds the segment views the wheel then collects.
  Ref<FortuneWheelConfig> config = root->AddComponent<FortuneWheelConfig>();
  config->prizes = kCoinWheelPrizes;
  config->wheelPart = part;
  config->tingSound = resources::LoadClip("sounds/wheel_tick.wav");
  config->speedMultiplier = 5;
  config->duration = 6;
  config->illuminatiDots = {resources::LoadSprite("ui/light_off.png"), resources::LoadSprite("ui/light_on.png")};
  // Quick away, a long slow run in.
  config->animationCurve =
      AnimationCurve({{0.0f, 0.0f, 0.0f, 2.2f}, {0.35f, 0.62f, 1.2f, 1.2f}, {1.0f, 1.0f, 0.0f, 0.0f}});

  Ref<FortuneWheel> fortune = root->AddComponent<FortuneWheel>();
  fortune->spinButton = spinButton;
  fortune->coinsText = coins;
  fortune->selectedText = selected;
  // Where the prize under the pointer showed while it turned, the prize won once it stops.
  fortune->resultText =
      AddText(MakeUi("Result", root, {230.0f, -10.0f}, {300.0f, 40.0f}), "", 26, Color32(120, 240, 140));
  fortune->wheelToRotate = wheel;
  fortune->wheelPartsParent = parts;
  fortune->lightsParent = lights;
  fortune->shownBy = animator;
  fortune->wheelRadius = rim;
  fortune->pointerReach = kReach;
  fortune->pointerRadius = 7.0f;
  // A coin save that fails stops play as any failed save does (and the machine retries it).
  fortune->onSave = [](int64_t ticket) {
    if (SlotMachine::Instance) SlotMachine::Instance->ShowWhenSaved(ticket, {});
  };
  // The player's coin spins differ from run to run; tests script the generator.
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  fortune->random.Seed(now ^ (static_cast<uint64_t>(std::random_device{}()) << 32));

  root->SetActive(true);
  return root;
}

}  // namespace slots
