// Bonus-game panels: the risk card game and its backdrop, the treasure pick, the daily panel,
// and the celebrations (coin flight, coin drop, fairies).
#include "scenes/bonus_panels.h"

#include <limits>

#include "base/format.h"
#include "bonus/bonus_controller.h"
#include "bonus/poker_controller.h"
#include "bonus/start_up_controller.h"
#include "effects/coin_drop.h"
#include "effects/coin_fly.h"
#include "effects/fairy_controller.h"
#include "effects/gif_image.h"
#include "platform/animation.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "rules/treasure_rules.h"
#include "scenes/feature_panels.h"
#include "scenes/ui_builder.h"
#include "session/session.h"

namespace slots {

namespace {

constexpr glm::vec2 kLayout{800.0f, 480.0f};
constexpr glm::vec2 kRiskBoard{640.0f, 420.0f}, kRiskCard{90.0f, 126.0f};

using ui::AddImage;
using ui::AddText;
using ui::MakeUi;

using ui::CentreOf;

// Shows the amount being gambled while the game is open.
class RiskStakeLabel : public ComponentOf<RiskStakeLabel> {
 public:
  Ref<PokerController> poker;
  Ref<Text> label;
  void LateUpdate() override {
    if (!poker || !label) return;
    const bool collect = poker->lastWin > 0;
    const double shown = collect ? poker->lastWin : poker->stake();
    // Written again only when it changed: this runs every frame, the game open or not.
    if (shown == shown_ && collect == collect_ && label->text == text_) return;
    shown_ = shown;
    collect_ = collect;
    text_ = (collect ? "COLLECT\n" : "GAMBLE\n") + FormatNumber(shown);
    label->text = text_;
  }

 private:
  // NaN equals nothing, not even itself, so the first LateUpdate writes the label even when the
  // amount is 0.
  double shown_ = std::numeric_limits<double>::quiet_NaN();
  bool collect_ = false;
  std::string text_;
};

}  // namespace

ObjectRef BuildRiskPanel(ObjectRef parent, const MachineData& machine) {
  ObjectRef root = MakeUi(FeaturePanelName(machine, TyleStyle::Wild, "RiskPanel"), parent, CentreOf(parent), kLayout);
  root->SetActive(false);  // components wake once the panel is complete
  AddImage(root, "")->color = Color(0.02f, 0.02f, 0.08f, 0.7f);
  Ref<Animator> animator = ui::AddAnimator(root, true);

  // The layout, top to bottom inside the board's rim: the title, the row of the last cards, the
  // deal in the middle (a card grows to 1.2 there) between the deck and the stake, the bets.
  ObjectRef board = MakeUi("Board", root, {0.0f, -10.0f}, kRiskBoard);
  AddImage(board, "ui/panel.png", true);
  AddText(MakeUi("Title", root, {0.0f, 163.0f}, {300.0f, 28.0f}), "RISK GAME", 22, Color32(255, 235, 4, 255));

  ObjectRef deck = MakeUi("Deck", root, {-230.0f, 0.0f}, kRiskCard);
  AddImage(deck, "Cards/FaceDown.png");

  ObjectRef history = MakeUi("History", root, {0.0f, 114.0f}, {550.0f, 126.0f});
  history->transform().SetLocalScale(glm::vec3(0.55f, 0.55f, 1.0f));
  for (int i = 0; i < 5; ++i) {
    MakeUi("Slot" + std::to_string(i), history, {(static_cast<float>(i) - 2.0f) * 110.0f, 0.0f}, kRiskCard);
  }

  ObjectRef card = MakeUi("Card", root, {0.0f, 0.0f}, kRiskCard);
  AddImage(card, "Cards/FaceDown.png");
  card->AddComponent<ItemPoker>();
  card->SetActive(false);

  Ref<PokerController> poker = root->AddComponent<PokerController>();
  poker->startPos = deck;
  poker->endPos = history;
  poker->itemPoker = card;
  poker->audioClips = {resources::LoadClip("sounds/cash.wav"), resources::LoadClip("sounds/reel_stop.wav")};

  ObjectRef bets = MakeUi("Bets", root, {0.0f, -150.0f}, {580.0f, 60.0f});
  struct BetButton {
    const char* name;
    const char* picture;
    float x;
    float width;
  };
  const BetButton buttons[] = {{"red", "ui/btn_red.png", -240, 100},         {"black", "ui/btn_black.png", -130, 100},
                               {"diamonds", "ui/btn_diamonds.png", -46, 48}, {"hearts", "ui/btn_hearts.png", 10, 48},
                               {"spade", "ui/btn_spade.png", 66, 48},        {"clubs", "ui/btn_clubs.png", 122, 48}};
  for (const BetButton& b : buttons) {
    ObjectRef o = MakeUi(b.name, bets, {b.x, 0.0f}, {b.width, 48.0f});
    AddImage(o, b.picture, true)->preserveAspect = true;
    Ref<Button> button = o->AddComponent<Button>();
    const std::string type = b.name;
    button->onClick.AddListener([poker, type] {
      if (poker) poker->BetPoker(type);
    });
  }
  ObjectRef collectObject = MakeUi("Collect", root, {225.0f, -150.0f}, {130.0f, 52.0f});
  AddImage(collectObject, "ui/btn_collect.png", true);
  Ref<Button> collect = collectObject->AddComponent<Button>();
  collect->onClick.AddListener([poker] {
    if (poker) poker->Close();
  });
  poker->collect = collect;

  // What is at stake, on two lines so that a long figure never runs under the card.
  ObjectRef stake = MakeUi("Stake", root, {185.0f, 14.0f}, {220.0f, 60.0f});
  Ref<RiskStakeLabel> stakeLabel = stake->AddComponent<RiskStakeLabel>();
  stakeLabel->poker = poker;
  stakeLabel->label = AddText(stake, "", 22, Color32(255, 230, 120));
  AddText(MakeUi("Hint", root, {185.0f, -46.0f}, {220.0f, 44.0f}), "COLOUR PAYS 2x\nSUIT PAYS 4x", 14);

  (void)animator;
  root->SetActive(true);
  return root;
}

ObjectRef BuildTreasurePanel(ObjectRef parent) {
  ObjectRef root = MakeUi("TreasurePanel", parent, CentreOf(parent), kLayout);
  root->SetActive(false);
  // The whole screen takes the pointer, but only the part under the top strip is dimmed: the
  // balance stays in plain sight while the chests pay into it.
  AddImage(root, "", true)->color = Color(0, 0, 0, 0);
  AddImage(MakeUi("Dim", root, {0.0f, -31.0f}, {800.0f, 418.0f}), "")->color = Color(0.02f, 0.02f, 0.08f, 0.78f);
  ui::AddAnimator(root, true);
  ObjectRef board = MakeUi("Board", root, {0.0f, -10.0f}, {680.0f, 300.0f});
  AddImage(board, "ui/panel.png");
  AddText(MakeUi("Title", root, {0.0f, 110.0f}, {500.0f, 36.0f}), "TREASURE PICK", 26, Color32(255, 235, 4, 255));
  AddText(MakeUi("Hint", root, {0.0f, 76.0f}, {560.0f, 24.0f}), "OPEN THE CHESTS UNTIL YOU FIND AN EMPTY ONE", 14);
  ObjectRef chests = MakeUi("Chests", root, {0.0f, -30.0f}, {640.0f, 140.0f});
  ObjectRef first;
  for (int i = 0; i < kTreasureChests; ++i) {
    ObjectRef chest =
        MakeUi("Chest" + std::to_string(i), chests, {(static_cast<float>(i) - 2.0f) * 124.0f, 0.0f}, {120.0f, 120.0f});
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
  // The way out between chests: the chests left stay offered by the machine's CHEST button.
  ObjectRef close = MakeUi("Close", root, {322.0f, 122.0f}, {40.0f, 40.0f});
  AddImage(close, "ui/btn_close.png", true);
  close->AddComponent<Button>()->onClick.AddListener([pick] {
    if (pick) pick->Close();
  });
  pick->closeButton = close;
  root->SetActive(true);
  return root;
}

ObjectRef BuildRiskBackground(ObjectRef parent) {
  ObjectRef o = MakeUi("RiskBackground", parent, CentreOf(parent), kLayout);
  AddImage(o, "ui/risk_background.png");
  o->SetActive(false);
  return o;
}

namespace {

// Lights an entry's mark while its toggle is on.
void BindMark(const Ref<Toggle>& toggle, ObjectRef mark) {
  // The listener below hears only later changes, so the mark is first matched to the toggle's
  // present state; otherwise the two could disagree until the first change.
  mark->SetActive(toggle->isOn());
  toggle->onValueChanged.AddListener([mark](bool on) {
    if (mark) mark->SetActive(on);
  });
}

}  // namespace

ObjectRef BuildDailyPanel(ObjectRef parent) {
  ObjectRef root = MakeUi("DailyPanel", parent, CentreOf(parent), kLayout);
  AddImage(root, "", true)->color = Color(0.02f, 0.02f, 0.08f, 0.6f);  // takes the pointer
  Ref<Animator> animator = ui::AddAnimator(root, true);
  ObjectRef board = MakeUi("Board", root, {0.0f, 0.0f}, {560.0f, 320.0f});
  AddImage(board, "ui/daily_panel.png");
  ObjectRef today = MakeUi("Today", root, {-190.0f, 10.0f}, {120.0f, 160.0f});
  Ref<Image> showDay = AddImage(today, "ui/days/day_3.png");
  ObjectRef todayCount = MakeUi("TodayCount", root, {-190.0f, -96.0f}, {160.0f, 40.0f});
  Ref<Image> showDayCount = AddImage(todayCount, "ui/days/count_3.png");
  ObjectRef entries = MakeUi("Days", root, {70.0f, -10.0f}, {360.0f, 220.0f});

  Ref<StartUpController> daily = root->AddComponent<StartUpController>();
  for (int i = 0; i < 7; ++i) {
    const std::string n = std::to_string(i + 1);
    daily->days.push_back(resources::LoadSprite("ui/days/day_" + n + ".png"));
    daily->daysCount.push_back(resources::LoadSprite("ui/days/count_" + n + ".png"));
    daily->reward.push_back({FormatNumber(kDailyPrizes[i]), static_cast<int32_t>(kDailyPrizes[i])});
    // Two rows: four entries, then three.
    const float x = (static_cast<float>(i % 4) - 1.5f) * 84.0f + (i >= 4 ? 42.0f : 0.0f);
    const float y = i < 4 ? 52.0f : -52.0f;
    // Wide enough for a reward of seven digits ("5,000,000") inside the entry's rim.
    ObjectRef entry = MakeUi("Day" + n, entries, {x, y}, {78.0f, 90.0f});
    AddImage(MakeUi("Back", entry, {0.0f, 0.0f}, {78.0f, 90.0f}), "ui/day_entry.png");                // child 0
    AddText(MakeUi("Reward", entry, {0.0f, -8.0f}, {72.0f, 20.0f}), "", 10, Color32(255, 230, 120));  // child 1
    ObjectRef mark = MakeUi("Mark", entry, {0.0f, 16.0f}, {20.0f, 20.0f});                            // child 2
    AddImage(mark, "ui/light_on.png");
    AddText(MakeUi("Caption", entry, {0.0f, 32.0f}, {62.0f, 18.0f}), "", 11);  // child 3
    Ref<Toggle> toggle = entry->AddComponent<Toggle>();
    toggle->interactable = false;  // the day is the panel's to mark, not the player's
    BindMark(toggle, mark);
    daily->daysRewards.push_back(entry);
  }
  daily->showDay = showDay;
  daily->showDayCount = showDayCount;
  AddText(MakeUi("Note", root, {70.0f, -128.0f}, {360.0f, 20.0f}), "COME BACK EVERY DAY", 12);
  // COLLECT pays the marked day's prize (the machine's session commits it) and closes the panel.
  ObjectRef collect = MakeUi("Collect", root, {-190.0f, -136.0f}, {150.0f, 36.0f});
  AddImage(collect, "", true)->color = Color(0.85f, 0.6f, 0.1f, 1.0f);
  AddText(MakeUi("Label", collect, {0.0f, 0.0f}, {150.0f, 36.0f}), "COLLECT", 16);
  collect->AddComponent<Button>()->onClick.AddListener([daily, animator] {
    if (daily) daily->Collect();
    if (animator) animator->SetTrigger("Hide");
  });
  ObjectRef close = MakeUi("Close", root, {256.0f, 136.0f}, {40.0f, 40.0f});
  AddImage(close, "ui/btn_close.png", true);
  close->AddComponent<Button>()->onClick.AddListener([animator] {
    if (animator) animator->SetTrigger("Hide");
  });
  return root;
}

// Makes three separate objects under the parent and returns handles to them: the flight and the
// fairies as objects, the coin drop as its component.
Celebrations BuildCelebrations(ObjectRef parent, glm::vec2 coinTarget) {
  Celebrations made;
  // The coin flight: from the middle of the reels to the balance.
  ObjectRef fly = MakeUi("CoinFly", parent, CentreOf(parent), kLayout);
  ObjectRef start = MakeUi("Start", fly, {0.0f, 0.0f}, {10.0f, 10.0f});
  // The target is given in the parent's coordinates, but the child is placed from the flight's
  // centre, so the centre is taken off. With a centre of (400, 240), a target of (120, 450)
  // becomes (-280, 210).
  ObjectRef end = MakeUi("End", fly, coinTarget - CentreOf(parent), {10.0f, 10.0f});
  ObjectRef coin = MakeUi("Coin", fly, {0.0f, 0.0f}, {32.0f, 32.0f});
  AddImage(coin, "ui/coin.png");
  // An inactive template, handed to CoinFly as objFly below.
  coin->SetActive(false);
  Ref<CoinFly> coinFly = fly->AddComponent<CoinFly>();
  coinFly->objFly = coin;
  coinFly->startPos = start;
  coinFly->endPos = end;
  coinFly->sound = resources::LoadClip("sounds/cash.wav");
  made.coinFly = fly;

  // The coin drop over the reels on a big win, with the big-win title.
  ObjectRef drop = MakeUi("CoinDrop", parent, CentreOf(parent) + glm::vec2(0.0f, 90.0f), {200.0f, 200.0f});
  Ref<Image> dropPicture = AddImage(drop, "ui/coin_drop.png");
  // Disables only the picture. The object must stay active, since the Animator and CoinDrop added
  // to it would not run on an inactive one.
  dropPicture->SetEnabled(false);
  drop->AddComponent<Animator>();
  ObjectRef title = MakeUi("Title", drop, {0.0f, 110.0f}, {420.0f, 140.0f});
  AddImage(title, "fx/text_bigwin/00.png");
  made.coinDrop = drop->AddComponent<CoinDrop>();
  made.coinDrop->fxTitleObject = title;
  title->SetActive(false);

  // Two fairies, each with a path across the layout; child 0 of a path is its resting point,
  // off the screen.
  ObjectRef fairies = MakeUi("Fairies", parent, CentreOf(parent), kLayout);
  Ref<FairyController> fairy = fairies->AddComponent<FairyController>();
  // The first fairy crosses from left to right, the second from right to left. The ends at x =
  // ±480 are out of sight: the layout's edge is at 400 and half a character's width is 36, so
  // anything beyond 436 is fully outside. The paths may differ in length, here six points and
  // five.
  const std::vector<glm::vec2> paths[2] = {
      {{-480, -120}, {-300, 60}, {-100, -40}, {100, 80}, {300, -20}, {480, 120}},
      {{480, -160}, {260, -40}, {0, 120}, {-220, 0}, {-480, 160}},
  };
  const char* pictures[2] = {"fx/fairy_wild.png", "fx/fairy_bonus.png"};
  for (int i = 0; i < 2; ++i) {
    ObjectRef path = MakeUi("Path" + std::to_string(i), fairies, {0.0f, 0.0f}, {10.0f, 10.0f});
    // Creation order gives each point its child index, so the points must be made in path order,
    // resting point first.
    for (size_t k = 0; k < paths[i].size(); ++k) MakeUi("Point" + std::to_string(k), path, paths[i][k], {4.0f, 4.0f});
    // Starts on point 0 of its own path, and so begins off the screen.
    ObjectRef character = MakeUi("Fairy" + std::to_string(i), fairies, paths[i][0], {72.0f, 72.0f});
    AddImage(character, pictures[i]);
    // These three lists run in parallel: entry i of each belongs to the same fairy, so they must
    // be filled together and in the same order.
    fairy->animator.push_back(character);
    fairy->pointObj.push_back(path);
    fairy->speed.push_back(i == 0 ? 3.0f : 3.5f);
  }
  fairy->clipaction = {resources::LoadClip("sounds/click.wav")};
  made.fairy = fairies;
  return made;
}

}  // namespace slots
