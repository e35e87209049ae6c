// Feature panels: the wheel screen, the booster object and the level-up effect template.
//
// Sections: UI helpers (layout-pixel placement under the canvas), the wheel's label ring,
// the three builders.
#include "scenes/feature_panels.h"

#include "scenes/ui_builder.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "core/panel_children.h"
#include "effects/gif_image.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "scenes/coin_wheel_panel.h"
#include "scenes/ui_builder.h"

namespace slots {

namespace {

constexpr glm::vec2 kLayout{800.0f, 480.0f};

// --- UI helpers ------------------------------------------------------------------------------

using ui::AddImage;
using ui::AddText;
using ui::MakeUi;

Ref<Animator> AddHiddenAnimator(const ObjectRef& o) { return ui::AddAnimator(o, true); }

// Where the centre of the parent's rectangle lies from its pivot (0 without a rectangle).
using ui::CentreOf;

// A full-layout root filling `parent`, built inactive so that its components wake only when
// it is complete (Activate).
ObjectRef MakeRoot(const std::string& name, ObjectRef parent) {
  ObjectRef root = MakeUi(name, parent, CentreOf(parent), kLayout);
  root->SetActive(false);
  return root;
}

// The world position of a layout point (pixels from the bottom-left of the screen): through
// the canvas that `inside` belongs to, whose rectangle is the layout.
glm::vec3 LayoutToWorld(const ObjectRef& inside, glm::vec2 layout) {
  Ref<Canvas> canvas = Canvas::Of(*inside);
  if (!canvas) return glm::vec3(layout, 0.0f);
  GameObject& root = canvas->gameObject();
  Ref<RectTransform> rect = root.GetComponent<RectTransform>();
  const glm::vec2 pivot = rect ? rect->pivot : glm::vec2(0.0f);
  const glm::vec2 size = rect ? rect->sizeDelta() : kLayout;
  return root.transform().TransformPoint(glm::vec3(layout - pivot * size, 0.0f));
}

// --- the wheel's label ring -----------------------------------------------------------------

// Places the children of its object around the wheel: child i at i × (360 / n) degrees
// counter-clockwise from the top (the pointer), its text running along the spoke from the hub
// towards the rim. It follows the child count, so the copies the wheel makes at creation are
// placed as they appear.
class WheelLabelRing : public ComponentOf<WheelLabelRing> {
 public:
  float radius = 92.0f;  // layout pixels from the wheel's centre to a label's centre

  void Awake() override { Arrange(); }
  void LateUpdate() override {
    if (gameObject().childCount() != arranged_) Arrange();
  }

 private:
  void Arrange() {
    const size_t n = gameObject().childCount();
    arranged_ = n;
    if (n == 0) return;
    const int step = 360 / static_cast<int>(n);
    for (size_t i = 0; i < n; ++i) {
      const float degrees = static_cast<float>(static_cast<int>(i) * step);
      const float a = degrees * std::numbers::pi_v<float> / 180.0f;
      Transform& tf = gameObject().GetChild(i)->transform();
      tf.SetLocalPosition(glm::vec3(-std::sin(a) * radius, std::cos(a) * radius, 0.0f));
      // Along the spoke; on the left half of the wheel at rest the text runs from the rim to the
      // hub instead, so that no label there reads upside down.
      const bool leftHalf = degrees > 0.0f && degrees < 180.0f;
      tf.SetLocalEulerAngles(glm::vec3(0.0f, 0.0f, leftHalf ? degrees - 90.0f : degrees + 90.0f));
    }
  }
  size_t arranged_ = 0;
};

}  // namespace

std::string FeaturePanelName(const MachineData& machine, TyleStyle role, std::string fallback) {
  for (const FeatureData& f : machine.features) {
    if (f.tyleStyle == role && !f.panel.empty()) return f.panel;
  }
  return fallback;
}

// --- builders ----------------------------------------------------------------------------------

ObjectRef BuildWheelPanel(ObjectRef parent, const MachineData& machine) {
  ObjectRef root = MakeRoot(FeaturePanelName(machine, TyleStyle::Bonus, "WheelPanel"), parent);
  AddImage(root, "")->color = Color(0.02f, 0.02f, 0.08f, 0.78f);  // dims the machine behind
  Ref<Animator> animator = AddHiddenAnimator(root);

  // The machine's own controls go dark under the wheel: one SPIN on screen, the wheel's.
  AddImage(MakeUi("ControlsVeil", root, {0.0f, -195.0f}, {800.0f, 90.0f}), "")->color =
      Color(0.02f, 0.02f, 0.08f, 0.97f);
  // The title, the prize and the button on a card of their own, off the reels and the badges.
  AddImage(MakeUi("Card", root, {230.0f, 40.0f}, {330.0f, 250.0f}), "ui/panel.png");

  // The wheel sits left of centre; title and button on the right.
  constexpr float kWheelSize = 340.0f;
  const glm::vec2 wheelCentre{-100.0f, -56.0f};
  ObjectRef wheel = MakeUi("Wheel", root, wheelCentre, {kWheelSize, kWheelSize});
  AddImage(wheel, "machines/" + machine.gameID + "/wheel.png");
  ObjectRef labels = MakeUi("Labels", wheel, {0.0f, 0.0f}, {kWheelSize, kWheelSize});
  labels->AddComponent<WheelLabelRing>()->radius = kWheelSize * 0.27f;
  ObjectRef item = MakeUi("Item", labels, {0.0f, 0.0f}, {96.0f, 28.0f});
  ObjectRef itemText = MakeUi("Text", item, {0.0f, 0.0f}, {96.0f, 28.0f});
  AddText(itemText, "", 19);
  item->SetActive(false);  // the wheel shows each label once it has its text

  BuildLightRing(root, wheelCentre, kWheelSize * 0.5f + 11.0f, 32, animator);

  ObjectRef pointer = MakeUi("Pointer", root, wheelCentre + glm::vec2(0.0f, kWheelSize * 0.5f + 4.0f), {42.0f, 56.0f});
  AddImage(pointer, "ui/wheel_pointer.png");

  ObjectRef title = MakeUi("Title", root, {230.0f, 125.0f}, {300.0f, 48.0f});
  AddText(title, "FORTUNE WHEEL", 28, Color32(255, 235, 4, 255));
  ObjectRef hint = MakeUi("Hint", root, {230.0f, 70.0f}, {300.0f, 30.0f});
  AddText(hint, machine.title, 18);

  // The prize, once the wheel has stopped on it.
  ObjectRef prize = MakeUi("Prize", root, {230.0f, 20.0f}, {300.0f, 40.0f});
  Ref<Text> prizeText = AddText(prize, "", 24, Color32(255, 235, 4, 255));

  ObjectRef spin = MakeUi("Spin", root, {230.0f, -40.0f}, {120.0f, 60.0f});
  Ref<Image> spinImage = AddImage(spin, "ui/btn_wheel_spin.png");
  spinImage->raycastTarget = true;
  Ref<Button> spinBut = spin->AddComponent<Button>();

  ObjectRef music = MakeUi("Music", root, {0.0f, 0.0f}, {0.0f, 0.0f});
  Ref<AudioSource> musicSource = music->AddComponent<AudioSource>();
  musicSource->clip = resources::LoadClip("sounds/wheel_music.wav");
  musicSource->loop = true;
  musicSource->music = true;
  ObjectRef spinFx = MakeUi("SpinFx", root, {0.0f, 0.0f}, {0.0f, 0.0f});
  Ref<AudioSource> spinSource = spinFx->AddComponent<AudioSource>();
  spinSource->clip = resources::LoadClip("sounds/wheel_spin.wav");
  spinSource->loop = true;

  Ref<WheelController> wheelController = root->AddComponent<WheelController>();
  wheelController->wheelRewards = machine.wheel;
  wheelController->animator = animator;
  wheelController->wheelObj = wheel;
  wheelController->itemReward = item;
  wheelController->spinBut = spinBut;
  wheelController->audioSource = musicSource;
  wheelController->fxSouce = spinSource;
  wheelController->prizeLabel = prizeText;
  spinBut->onClick.AddListener([wheelController] {
    if (wheelController) wheelController->Wheel();
  });

  root->SetActive(true);
  return root;
}

ObjectRef BuildBoosterPanel(ObjectRef parent, const std::string& name) {
  ObjectRef root = MakeRoot(name, parent);

  // The opening and then the countdown take the top place of the right margin, clear of the
  // reels and of every line drawn over them.
  // Built in that place: a booster taken up at a start opens where it stands, with no
  // evaluation to move it, and must not open over the middle of the reels.
  ObjectRef opening = MakeUi("BoosterFx", root, ui::margins::kBooster - kLayout * 0.5f,
                             {ui::margins::kBoosterSize.x, ui::margins::kBoosterSize.x * 2.0f / 3.0f});
  AddImage(opening, "");
  Ref<GifImage> gif = opening->AddComponent<GifImage>();
  gif->gifPath = "fx/booster/";
  gif->loop = false;  // the booster restarts it; a hidden panel should not animate for ever
  AddHiddenAnimator(opening);

  // The countdown's text wraps inside the badge's rim ("BOOSTER TIME / REMAINING: / 1:58").
  ObjectRef countdown =
      MakeUi("BoosterCountdown", root, ui::margins::kBooster - kLayout * 0.5f, ui::margins::kBoosterSize);
  AddImage(countdown, "ui/booster_panel.png");
  AddText(MakeUi("Label", countdown, {0.0f, -4.0f}, ui::margins::kBoosterSize - glm::vec2(14.0f, 14.0f)), "", 10);
  AddHiddenAnimator(countdown);

  MakeUi("Spare", root, {0.0f, 0.0f}, {0.0f, 0.0f});

  // Anchor points on a 3 × 3 grid; the mark is the one the opening animation is moved to. The
  // evaluation puts the anchor object at world (0, 0, z) first, so the mark is placed for
  // that: at the world position of the booster's place in the margin.
  ObjectRef anchors = MakeUi("Anchors", root, {0.0f, 0.0f}, {0.0f, 0.0f});
  for (size_t i = 0; i < booster_child::kAnchorCount; ++i) {
    const int cell = static_cast<int>(i);
    const glm::vec2 offset{static_cast<float>(cell % 3 - 1) * 220.0f, static_cast<float>(1 - cell / 3) * 120.0f};
    MakeUi("Anchor" + std::to_string(i), anchors, offset, {0.0f, 0.0f});
  }
  Transform& at = anchors->transform();
  const glm::vec3 home = at.position();
  at.SetPosition(glm::vec3(0.0f, 0.0f, home.z));
  anchors->GetChild(booster_child::kMark)->transform().SetPosition(LayoutToWorld(root, ui::margins::kBooster));
  at.SetPosition(home);
  assert(root->GetChild(booster_child::kOpening) == opening && "the booster's children are out of order");
  assert(root->GetChild(booster_child::kCountdown) == countdown && "the booster's children are out of order");
  assert(root->GetChild(booster_child::kAnchors) == anchors && "the booster's children are out of order");

  root->SetActive(true);
  return root;
}

ObjectRef BuildLevelUpEffect(ObjectRef parent) {
  // Over the level bar in the top strip (what it celebrates), clear of the reel window below
  // it (a level reached mid-spin must not sit over the symbols) and of the balance and the
  // rank button beside it.
  ObjectRef fx = MakeUi("LevelUpFx", parent, CentreOf(parent) + glm::vec2(-50.0f, 200.0f), {160.0f, 80.0f});
  AddImage(fx, "");
  Ref<GifImage> gif = fx->AddComponent<GifImage>();
  gif->gifPath = "fx/levelup/";
  gif->loop = false;
  gif->blurHide = true;  // fades out over its last frames
  fx->SetActive(false);
  return fx;
}

}  // namespace slots
