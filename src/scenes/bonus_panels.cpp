// Bonus-game panels: the risk card game and its backdrop.
#include "scenes/bonus_panels.h"

#include "bonus/bonus_controller.h"
#include "bonus/poker_controller.h"
#include "effects/gif_image.h"
#include "platform/animation.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "scenes/ui_builder.h"

namespace slots {

namespace {

constexpr glm::vec2 kLayout{800.0f, 480.0f};

using ui::AddImage;
using ui::AddText;
using ui::MakeUi;

glm::vec2 CentreOf(const ObjectRef& parent) {
  if (!parent) return glm::vec2(0.0f);
  Ref<RectTransform> rect = parent->GetComponent<RectTransform>();
  return rect ? (glm::vec2(0.5f) - rect->pivot) * rect->sizeDelta() : glm::vec2(0.0f);
}

std::string PanelName(const MachineData& machine, TyleStyle role, std::string fallback) {
  for (const FeatureData& f : machine.features) {
    if (f.tyleStyle == role && !f.panel.empty()) return f.panel;
  }
  return fallback;
}

// Shows the amount being gambled while the game is open.
class RiskStakeLabel : public ComponentOf<RiskStakeLabel> {
 public:
  Ref<PokerController> poker;
  Ref<Text> label;
  void LateUpdate() override {
    if (!poker || !label) return;
    const double shown = poker->lastWin > 0 ? poker->lastWin : poker->stake();
    label->text = (poker->lastWin > 0 ? "COLLECT " : "GAMBLE ") + FormatNumber(shown);
  }
};

}  // namespace

ObjectRef BuildRiskPanel(ObjectRef parent, const MachineData& machine) {
  ObjectRef root = MakeUi(PanelName(machine, TyleStyle::Wild, "RiskPanel"), parent, CentreOf(parent), kLayout);
  root->SetActive(false);  // components wake once the panel is complete
  AddImage(root, "")->color = Color(0.02f, 0.02f, 0.08f, 0.7f);
  Ref<Animator> animator = ui::AddAnimator(root, true);

  ObjectRef board = MakeUi("Board", root, {0.0f, -10.0f}, {640.0f, 420.0f});
  AddImage(board, "ui/panel.png", true);
  AddText(MakeUi("Title", root, {0.0f, 188.0f}, {400.0f, 32.0f}), "RISK GAME", 24, Color32(255, 235, 4, 255));

  ObjectRef deck = MakeUi("Deck", root, {-240.0f, -10.0f}, {100.0f, 140.0f});
  AddImage(deck, "Cards/FaceDown.png");

  ObjectRef history = MakeUi("History", root, {0.0f, 110.0f}, {500.0f, 100.0f});
  history->transform().SetLocalScale(glm::vec3(0.6f, 0.6f, 1.0f));
  for (int i = 0; i < 5; ++i) {
    MakeUi("Slot" + std::to_string(i), history, {(static_cast<float>(i) - 2.0f) * 110.0f, 0.0f}, {100.0f, 140.0f});
  }

  ObjectRef card = MakeUi("Card", root, {0.0f, 0.0f}, {100.0f, 140.0f});
  AddImage(card, "Cards/FaceDown.png");
  card->AddComponent<ItemPoker>();
  card->SetActive(false);

  Ref<PokerController> poker = root->AddComponent<PokerController>();
  poker->startPos = deck;
  poker->endPos = history;
  poker->itemPoker = card;
  poker->audioClips = {resources::LoadClip("sounds/cash.wav"), resources::LoadClip("sounds/reel_stop.wav")};

  ObjectRef bets = MakeUi("Bets", root, {0.0f, -150.0f}, {600.0f, 60.0f});
  struct BetButton {
    const char* name;
    const char* picture;
    float x;
    float width;
  };
  const BetButton buttons[] = {{"red", "ui/btn_red.png", -240, 110},        {"black", "ui/btn_black.png", -120, 110},
                               {"diamonds", "ui/btn_diamonds.png", -20, 48}, {"hearts", "ui/btn_hearts.png", 36, 48},
                               {"spade", "ui/btn_spade.png", 92, 48},       {"clubs", "ui/btn_clubs.png", 148, 48}};
  for (const BetButton& b : buttons) {
    ObjectRef o = MakeUi(b.name, bets, {b.x, 0.0f}, {b.width, 48.0f});
    AddImage(o, b.picture, true);
    Ref<Button> button = o->AddComponent<Button>();
    const std::string type = b.name;
    button->onClick.AddListener([poker, type] {
      if (poker) poker->BetPoker(type);
    });
  }
  ObjectRef collectObject = MakeUi("Collect", root, {240.0f, -150.0f}, {140.0f, 56.0f});
  AddImage(collectObject, "ui/btn_collect.png", true);
  Ref<Button> collect = collectObject->AddComponent<Button>();
  collect->onClick.AddListener([poker] {
    if (poker) poker->Close();
  });
  poker->collect = collect;

  ObjectRef stake = MakeUi("Stake", root, {150.0f, -10.0f}, {260.0f, 40.0f});
  Ref<RiskStakeLabel> stakeLabel = stake->AddComponent<RiskStakeLabel>();
  stakeLabel->poker = poker;
  stakeLabel->label = AddText(stake, "", 22, Color32(255, 230, 120));
  AddText(MakeUi("Hint", root, {150.0f, -50.0f}, {280.0f, 50.0f}), "COLOUR PAYS 2x\nSUIT PAYS 4x", 14);

  (void)animator;
  root->SetActive(true);
  return root;
}

ObjectRef BuildTreasurePanel(ObjectRef parent) {
  ObjectRef root = MakeUi("TreasurePanel", parent, CentreOf(parent), kLayout);
  root->SetActive(false);
  AddImage(root, "", true)->color = Color(0.02f, 0.02f, 0.08f, 0.78f);  // takes the pointer
  ui::AddAnimator(root, true);
  ObjectRef board = MakeUi("Board", root, {0.0f, -10.0f}, {680.0f, 300.0f});
  AddImage(board, "ui/panel.png");
  AddText(MakeUi("Title", root, {0.0f, 110.0f}, {500.0f, 36.0f}), "TREASURE PICK", 26, Color32(255, 235, 4, 255));
  AddText(MakeUi("Hint", root, {0.0f, 76.0f}, {560.0f, 24.0f}), "OPEN THE CHESTS UNTIL YOU FIND AN EMPTY ONE", 14);
  ObjectRef chests = MakeUi("Chests", root, {0.0f, -30.0f}, {640.0f, 140.0f});
  ObjectRef first;
  for (int i = 0; i < 5; ++i) {
    ObjectRef chest = MakeUi("Chest" + std::to_string(i), chests, {(static_cast<float>(i) - 2.0f) * 124.0f, 0.0f},
                             {120.0f, 120.0f});
    AddImage(chest, "", true)->color = Color(1, 1, 1, 0);  // the tap area
    chest->AddComponent<Button>();
    AddImage(MakeUi("Closed", chest, {0.0f, 0.0f}, {120.0f, 120.0f}), "ui/chest_closed.png");
    ObjectRef opened = MakeUi("Opened", chest, {0.0f, 0.0f}, {120.0f, 120.0f});
    AddImage(opened, BonusController::kHavePath + "/00.png");
    Ref<GifImage> gif = opened->AddComponent<GifImage>();
    gif->gifPath = BonusController::kHavePath;
    gif->loop = false;
    AddText(MakeUi("Value", opened, {0.0f, -50.0f}, {120.0f, 24.0f}), "0", 16, Color32(255, 230, 120));
    AddText(MakeUi("Empty", opened, {0.0f, -50.0f}, {120.0f, 24.0f}), "EMPTY", 14);
    opened->SetActive(false);
    if (!first) first = chest;
  }
  Ref<BonusController> pick = root->AddComponent<BonusController>();
  pick->itemBonus = first;
  pick->clipTreasure = {resources::LoadClip("sounds/cash.wav"), resources::LoadClip("sounds/reel_stop.wav")};
  root->SetActive(true);
  return root;
}

ObjectRef BuildRiskBackground(ObjectRef parent) {
  ObjectRef o = MakeUi("RiskBackground", parent, CentreOf(parent), kLayout);
  AddImage(o, "ui/risk_background.png");
  o->SetActive(false);
  return o;
}

}  // namespace slots
