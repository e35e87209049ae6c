// The machine scene builder.
//
// Sections: the pictures a scene needs (checked at load), UI helpers, the world part (camera,
// machine, templates, sounds, payline drawing), the UI part (strips, panels, effects), the
// feature entries, registration.
//
// Layout (layout pixels, origin bottom-left): reel window x 120..680,
// y 90..390; top strip y 390..480 (balance, level bar, rank, jackpot, lobby, exit); bottom
// strip y 0..90 (lines, line bet, total bet, win, spin). The badges and side buttons live in
// the margins (ui::margins): the expanding-symbol card rests in the left one, the booster, the
// free-spin counter, the chest and the risk button in the right one.
#include "scenes/machine_scene.h"

#include "scenes/ui_builder.h"

#include <cassert>
#include <filesystem>

#include "core/panel_children.h"
#include "core/slot_machine.h"
#include "core/tile.h"
#include "effects/floating.h"
#include "effects/gif_image.h"
#include "paytable/pay_table.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/object_shower.h"
#include "platform/resources.h"
#include "platform/widgets.h"
#include "progression/experience.h"
#include "scenes/bonus_panels.h"
#include "scenes/coin_wheel_panel.h"
#include "scenes/feature_panels.h"
#include "scenes/leaderboard_scene.h"
#include "scenes/machine_screens.h"
#include "scenes/paytable_panel.h"
#include "scenes/settings_panel.h"
#include "scenes/ui_builder.h"
#include "win/highlight_line.h"

namespace slots {

namespace {

namespace fs = std::filesystem;

constexpr glm::vec2 kLayout{800.0f, 480.0f};
constexpr float kPixelsPerUnit = 70.0f;  // the camera's scale: 240 / orthographicSize
// Symbol pictures are 128 px; inside a cell of scale cellScale (1.4 in the picture plane) a
// shape scale of 0.8 draws them about 100 px wide.
constexpr float kShapeScale = 0.8f;
// The anticipation picture (112 × 300 px at 100 px per unit) drawn one column wide.
constexpr float kAnticipationScale = 1.6f / 1.12f;

// Interface pictures every machine scene uses, besides those its data file names.
constexpr std::string_view kInterfacePictures[] = {
    "ui/btn_spin.png",      "ui/btn_stop.png",       "ui/btn_plus.png",
    "ui/btn_minus.png",     "ui/btn_exit.png",       "ui/btn_lobby.png",
    "ui/btn_rank.png",      "ui/btn_close.png",      "ui/label_bg.png",
    "ui/bar_bg.png",        "ui/bar_fill.png",       "ui/panel.png",
    "ui/special_offer.png", "ui/bigwin_panel.png",   "ui/freespins_panel.png",
    "ui/coin.png",          "ui/card_back.png",      "ui/btn_take.png",
    "ui/btn_quit.png",      "ui/btn_stay.png",       "ui/btn_history.png",
    "ui/history_panel.png", "ui/panel_small.png",    "ui/btn_settings.png",
    "ui/btn_onoff.png",     "ui/settings_panel.png", "ui/btn_info.png",
    "ui/btn_prev.png",      "ui/btn_next.png",       "ui/paytable_panel.png",
    "ui/dot.png",           "ui/btn_coins.png",      "ui/coin_wheel.png",
    "ui/wheel_peg.png",     "ui/light_off.png",      "ui/light_on.png",
};
constexpr std::string_view kAnticipationFrames = "fx/anticipation/";
// The level curve's scale: the first level needs floor(1.15 × this) experience.
constexpr int32_t kExpBase = 1000000;

std::string MachineFolder(const MachineData& m) { return "machines/" + m.gameID + "/"; }

fs::path DataFile(std::string_view sceneName) {
  return resources::AssetRoot() / "machines" / (std::string(sceneName) + ".json");
}

// --- UI helpers --------------------------------------------------------------------------------

using ui::AddAnimator;
using ui::AddImage;
using ui::MakeUi;

Ref<Text> MakeText(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size, int fontSize,
                   std::string text = {}, Color color = colors::white,
                   TextAlignment alignment = TextAlignment::MiddleCenter) {
  return ui::AddText(MakeUi(name, std::move(parent), pos, size), std::move(text), fontSize, color, alignment);
}

Ref<Button> MakeButton(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size,
                       std::string_view sprite, std::function<void()> onClick) {
  ObjectRef o = MakeUi(name, std::move(parent), pos, size);
  AddImage(o, sprite, true);
  Ref<Button> button = o->AddComponent<Button>();
  if (onClick) button->onClick.AddListener(std::move(onClick));
  return button;
}

// The machine reached from a button: the scene's own controller, whichever copy is running.
std::function<void()> OnMachine(Ref<SlotMachine> machine, void (SlotMachine::*operation)()) {
  return [machine, operation] {
    if (machine) ((*machine).*operation)();
  };
}

Ref<AudioSource> MakeSound(const std::string& name, ObjectRef parent, std::string_view clip, bool loop) {
  ObjectRef o = GameObject::Create(name, std::move(parent));
  Ref<AudioSource> source = o->AddComponent<AudioSource>();
  source->clip = resources::LoadClip(clip);
  source->loop = loop;
  return source;
}

std::vector<AudioClip> LoadClips(const std::vector<std::string>& paths) {
  std::vector<AudioClip> clips;
  for (const std::string& p : paths) clips.push_back(p.empty() ? AudioClip() : resources::LoadClip(p));
  return clips;
}

// --- world part ----------------------------------------------------------------------------------

void MakeCamera() {
  ObjectRef o = GameObject::Create("Main Camera");
  o->transform().SetPosition(glm::vec3(-4.0f, 10.0f, 5.6f));
  o->transform().SetLocalEulerAngles(glm::vec3(90.0f, 0.0f, 0.0f));
  Ref<Camera> camera = o->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = (kLayout.y * 0.5f) / kPixelsPerUnit;
  camera->nearClipPlane = 0.1f;
  camera->farClipPlane = 100.0f;
}

// A world child whose sprite quad lies in the world X–Z plane facing the camera.
ObjectRef MakeFlatSprite(const std::string& name, ObjectRef parent, float scale, int sortingOrder) {
  ObjectRef o = GameObject::Create(name, std::move(parent));
  o->transform().SetLocalEulerAngles(glm::vec3(90.0f, 0.0f, 0.0f));
  o->transform().SetLocalScale(glm::vec3(scale));
  o->AddComponent<SpriteRenderer>()->sortingOrder = sortingOrder;
  return o;
}

ObjectRef MakeCellTemplate(ObjectRef machine) {
  ObjectRef cell = GameObject::Create("CellTemplate", std::move(machine));
  cell->SetActive(false);  // a template: only its copies take part
  cell->AddComponent<Tile>();
  MakeFlatSprite("Shape", cell, kShapeScale, 0);
  ObjectRef choice = MakeFlatSprite("Choice", cell, kShapeScale, 0);
  Ref<GifImage> gif = choice->AddComponent<GifImage>();
  gif->gifPath.clear();  // each symbol gives the marker its own frames
  return cell;
}

ObjectRef MakeAnticipationTemplate(ObjectRef machine) {
  ObjectRef fx = MakeFlatSprite("Anticipation", std::move(machine), kAnticipationScale, 2);
  fx->SetActive(false);
  fx->GetComponent<SpriteRenderer>()->sprite = resources::LoadSprite(std::string(kAnticipationFrames) + "00.png");
  fx->AddComponent<GifImage>()->gifPath = std::string(kAnticipationFrames);
  return fx;
}

Ref<HighlightLine> MakeHighlightLine(ObjectRef machine) {
  ObjectRef o = GameObject::Create("HighlightLine", std::move(machine));
  for (int i = 1; i <= kReelCount - 1; ++i) {
    ObjectRef segment = GameObject::Create("Segment" + std::to_string(i), o);
    Ref<LineRenderer> line = segment->AddComponent<LineRenderer>();
    line->useWorldSpace = true;
    line->color = Color32(255, 226, 64);
    line->sortingOrder = 3;
    line->SetEnabled(false);
  }
  return o->AddComponent<HighlightLine>();
}

// --- UI part --------------------------------------------------------------------------------------

ObjectRef MakeCanvas(const std::string& name, int sortingOrder) {
  ObjectRef o = GameObject::Create(name);
  Ref<Canvas> canvas = o->AddComponent<Canvas>();
  canvas->sortingOrder = sortingOrder;
  Ref<RectTransform> rect = o->AddComponent<RectTransform>();
  rect->pivot = glm::vec2(0.0f);  // children's positions are layout coordinates
  rect->SetSizeDelta(kLayout);
  return o;
}

struct Ui {
  ObjectRef canvas;
  ObjectRef mainGame;
};

void MakeTopStrip(SlotMachine& m, const Ref<SlotMachine>& self, ObjectRef parent) {
  MakeButton("Lobby", parent, {32, 440}, {48, 48}, "ui/btn_lobby.png", [] {
    if (Engine::HasCurrent()) Engine::Current().LoadScene("Lobby");
  });

  ObjectRef balance = MakeUi("Balance", parent, {144, 440}, {160, 36});
  AddImage(balance, "ui/label_bg.png");
  m.moneyLabel = MakeText("MoneyLabel", balance, {0, 0}, {150, 32}, 18, "0", Color32(255, 230, 120));

  // The level: its caption and number in a column of their own left of the bar, with air
  // between them and the balance, and the bar wide enough for two eight-digit figures.
  ObjectRef level = MakeUi("Level", parent, {350, 440}, {236, 48});
  MakeText("LevelCaption", level, {-94, 10}, {48, 14}, 11, "LEVEL", Color32(200, 230, 255));
  m.LevelName = MakeText("LevelName", level, {-94, -8}, {48, 24}, 19, "1");
  ObjectRef bar = MakeUi("LevelBar", level, {27, 0}, {176, 20});
  AddImage(bar, "ui/bar_bg.png");
  ObjectRef fill = MakeUi("LevelFill", bar, {0, 0}, {176, 20});
  m.processLevel = AddImage(fill, "ui/bar_fill.png");
  m.processLevel->fillMethod = Image::FillMethod::Horizontal;
  m.processLevel->fillAmount = 0.0f;
  m.LevelProcess = MakeText("LevelProcess", bar, {0, 0}, {170, 20}, 12, "0/0");

  MakeButton("Rank", parent, {496, 440}, {48, 48}, "ui/btn_rank.png", OnMachine(self, &SlotMachine::GetRank));
  m.labelJackpot = MakeText("LabelJackpot", parent, {634, 440}, {212, 36}, 16, "<color=yellow>JACKPOT:</color> 0");
  // The power button asks first (MakeScreens); the history sits under the lobby button.
  MakeButton("Exit", parent, {768, 440}, {48, 48}, "ui/btn_exit.png", [] {
    if (MachineScreens::Instance) MachineScreens::Instance->AskQuit();
  });
  MakeButton("History", parent, ui::margins::kHistory, ui::margins::kSideStripButtonSize, "ui/btn_history.png", [] {
    if (MachineScreens::Instance) MachineScreens::Instance->OpenHistory();
  });
  MakeButton("SettingsButton", parent, ui::margins::kSettings, ui::margins::kSideStripButtonSize, "ui/btn_settings.png",
             [] {
               if (SoundSettings::Instance) SoundSettings::Instance->Open();
             });
  MakeButton("CoinWheel", parent, ui::margins::kCoins, ui::margins::kCoinsSize, "ui/btn_coins.png", [] {
    if (MachineScreens::Instance) MachineScreens::Instance->OpenCoinWheel();
  });

  // Short messages to the player: a spin or series taken up again, or why play stopped.
  // On the frame's top rim, no wider than the window, so it stays off the margins' badges.
  m.noticeLabel = MakeText("NoticeLabel", parent, {400, 404}, {560, 26}, 14, "", Color32(255, 230, 120));
  m.noticeLabel->object()->SetActive(false);
}

void MakeBottomStrip(SlotMachine& m, const Ref<SlotMachine>& self, ObjectRef parent) {
  // Lines.
  MakeText("LinesCaption", parent, {95, 74}, {130, 16}, 11, "LINES");
  Ref<Button> minusLine =
      MakeButton("MinusLine", parent, {46, 45}, {40, 40}, "ui/btn_minus.png", OnMachine(self, &SlotMachine::MinusLine));
  m.lineLabel = MakeText("LineLabel", parent, {95, 45}, {56, 32}, 18, "9");
  Ref<Button> plusLine =
      MakeButton("PlusLine", parent, {144, 45}, {40, 40}, "ui/btn_plus.png", OnMachine(self, &SlotMachine::PlusLine));
  // Bet per line.
  MakeText("BetCaption", parent, {265, 74}, {180, 16}, 11, "LINE BET");
  Ref<Button> minusBet =
      MakeButton("MinusBet", parent, {192, 45}, {40, 40}, "ui/btn_minus.png", OnMachine(self, &SlotMachine::MinusBet));
  m.lineBetLabel = MakeText("LineBetLabel", parent, {265, 45}, {100, 32}, 16, "0");
  Ref<Button> plusBet =
      MakeButton("PlusBet", parent, {338, 45}, {40, 40}, "ui/btn_plus.png", OnMachine(self, &SlotMachine::PlusBet));
  // Total bet and win.
  MakeText("TotalBetCaption", parent, {430, 74}, {120, 16}, 11, "TOTAL BET");
  ObjectRef total = MakeUi("TotalBet", parent, {430, 45}, {120, 36});
  AddImage(total, "ui/label_bg.png");
  m.betLabel = MakeText("BetLabel", total, {0, 0}, {116, 32}, 16, "0");
  MakeText("WinCaption", parent, {570, 74}, {140, 16}, 11, "WIN");
  ObjectRef win = MakeUi("Win", parent, {570, 45}, {140, 36});
  AddImage(win, "ui/label_bg.png");
  m.winLabel = MakeText("WinLabel", win, {0, 0}, {136, 32}, 16, "0", Color32(255, 230, 120));

  // Spin, and the stop-auto button in the same place.
  Ref<Button> spin =
      MakeButton("Spin", parent, {725, 45}, {140, 70}, "ui/btn_spin.png", OnMachine(self, &SlotMachine::DoSpin));
  spin->onPress.AddListener([self] {
    if (self) self->OnSpinPress(true);
  });
  spin->onRelease.AddListener([self] {
    if (self) self->OnSpinPress(false);
  });
  m.butSpin = spin->object();
  Ref<Button> stop = MakeButton("AutoSpin", parent, {725, 45}, {140, 70}, "ui/btn_stop.png",
                                OnMachine(self, &SlotMachine::ToggleAuto));
  m.butAutoSpin = stop->object();

  m.disableWhenSpin = {minusLine->object(), plusLine->object(), minusBet->object(), plusBet->object()};
}

// The win figure over the reels, pulsed by its animation.
void MakeWinShow(SlotMachine& m, ObjectRef parent) {
  ObjectRef o = MakeUi("WinShow", parent, {400, 112}, {260, 40});
  m.animWin = AddAnimator(o, false);
  m.winLabelShow = MakeText("WinLabelShow", o, {0, 0}, {260, 40}, 28, "", Color32(255, 230, 120));
}

void MakeFreeSpins(SlotMachine& m, ObjectRef parent) {
  ObjectRef o = MakeUi("FreeSpins", parent, ui::margins::kFreeSpins, ui::margins::kFreeSpinsSize);
  AddAnimator(o, true);
  AddImage(o, "ui/freespins_panel.png");
  MakeText("FreeSpinsCaption", o, {0, 14}, {92, 18}, 12, "FREE SPINS");
  m.freeSpinsLabel = MakeText("FreeSpinsLabel", o, {0, -10}, {92, 30}, 24, "0", Color32(120, 240, 255));
  m.freeSpinsObject = o;
}

// The card draw (card_child): the award card, the expanding-symbol card (bobbing), and where
// that card rests during the series (the left margin; the card is no wider than it).
void MakeCardRandom(SlotMachine& m, ObjectRef parent) {
  ObjectRef holder = MakeUi("CardRandom", parent, {400, 240}, {160, 220});
  ObjectRef award = MakeUi("AwardCard", holder, {0, 0}, {160, 220});
  AddImage(award, "ui/card_back.png");
  AddAnimator(award, false);
  award->SetActive(false);
  ObjectRef symbol = MakeUi("SymbolCard", holder, {0, 0}, {76, 76});
  Ref<Image> face = AddImage(symbol, {});
  face->preserveAspect = true;
  AddAnimator(symbol, true);
  // A card edge around the drawn symbol, so the symbol reads as the series' card wherever it
  // rests (its picture has a transparent middle, so it can sit above the face).
  AddImage(MakeUi("CardEdge", symbol, {0, 0}, {92, 112}), "ui/card_frame.png");
  Ref<Floating> floating = symbol->AddComponent<Floating>();
  floating->floatStrength = 6.0f;
  floating->speed = 2.0f;
  [[maybe_unused]] ObjectRef rest = MakeUi("RestMark", holder, ui::margins::kCardRest - glm::vec2(400, 240), {10, 10});
  assert(holder->GetChild(card_child::kAward) == award && holder->GetChild(card_child::kSymbol) == symbol &&
         holder->GetChild(card_child::kRest) == rest && "the card draw's children are out of order");
  m.cardRandom = holder;
}

ObjectRef MakePanel(const std::string& name, ObjectRef parent, std::string_view picture, glm::vec2 size) {
  ObjectRef o = MakeUi(name, std::move(parent), {400, 240}, size);
  AddImage(o, picture, true)->modal = true;  // while it shows, nothing behind or beside it is pressed
  AddAnimator(o, true);
  return o;
}

void MakeBigWin(SlotMachine& m, ObjectRef parent) {
  ObjectRef o = MakePanel("BigWin", parent, "ui/bigwin_panel.png", {420, 200});
  m.bigWinAnim = o->GetComponent<Animator>();
  m.bigWinLabel = MakeText("BigWinLabel", o, {0, -30}, {380, 60}, 40, "0", Color32(255, 230, 120));
}

void MakeSpecialOffer(SlotMachine& m, const Ref<SlotMachine>& self, ObjectRef parent) {
  ObjectRef o = MakePanel("SpecialOffer", parent, "ui/special_offer.png", {420, 260});
  m.specialOffer = o->GetComponent<Animator>();
  m.offerText = MakeText("OfferText", o, {0, 10}, {380, 100}, 16,
                         "Your balance is running low.\nLower the bet or the lines to keep playing.");
  Ref<Animator> animator = m.specialOffer;
  Ref<Button> take = MakeButton("Take", o, {0, -80}, {140, 56}, "ui/btn_take.png", [self] {
    if (self) self->TakeTopUp();
  });
  m.offerButton = take->object();
  m.offerButton->SetActive(false);
  MakeButton("Close", o, {186, 106}, {40, 40}, "ui/btn_close.png", [animator] {
    if (animator) animator->SetTrigger("Close");
  });
}

// The leaderboard and profile screen (scenes/leaderboard_scene.h), and the picture list the
// gallery picker may open over it.
void MakeRanking(SlotMachine& m, const Ref<SlotMachine>& self, ObjectRef parent) {
  m.ranking = BuildLeaderboard(parent, m.gameID, OnMachine(self, &SlotMachine::CloseRank));
  BuildPictureList(parent);
}

// The history of the last spins and the question before quitting (scenes/machine_screens.h).
void MakeScreens(const Ref<SlotMachine>& machine, ObjectRef machineObject, ObjectRef parent) {
  Ref<MachineScreens> screens = machineObject->AddComponent<MachineScreens>();
  screens->machine = machine;

  ObjectRef quit = MakePanel("QuitConfirm", parent, "ui/panel_small.png", {260, 120});
  screens->quitPanel = quit->GetComponent<Animator>();
  MakeText("QuitText", quit, {0, 28}, {240, 30}, 16, "QUIT THE GAME?");
  MakeButton("Quit", quit, {-62, -22}, {110, 48}, "ui/btn_quit.png", OnMachine(machine, &SlotMachine::ExitGame));
  MakeButton("Stay", quit, {62, -22}, {110, 48}, "ui/btn_stay.png", [] {
    if (MachineScreens::Instance) MachineScreens::Instance->CloseQuit();
  });

  ObjectRef history = MakePanel("History", parent, "ui/history_panel.png", {640, 420});
  screens->historyPanel = history->GetComponent<Animator>();
  screens->historyRows = MakeUi("Rows", history, {0, -20}, {600, 340});
  MakeButton("Close", history, {296, 186}, {40, 40}, "ui/btn_close.png", [] {
    if (MachineScreens::Instance) MachineScreens::Instance->CloseHistory();
  });

  BuildSettingsPanel(parent, {400, 240});
  screens->dailyPanel = BuildDailyPanel(parent)->GetComponent<Animator>();
  screens->coinWheelPanel = BuildCoinWheelPanel(parent, [] {
                              if (MachineScreens::Instance) MachineScreens::Instance->CloseCoinWheel();
                            })->GetComponent<Animator>();
}

void MakeWinEffects(SlotMachine& m, const MachineData& data, ObjectRef parent) {
  ObjectRef text = MakeUi("FxImage", parent, {400, 260}, {420, 140});
  AddImage(text, {});
  Ref<GifImage> gif = text->AddComponent<GifImage>();
  gif->gifPath = data.pathTextWin.size() > 4 ? data.pathTextWin[4] : std::string();
  gif->loop = false;
  gif->blurHide = true;  // plays once, fades and hides itself
  m.fxImage = text;
  m.pathTextWin = data.pathTextWin;

  ObjectRef shower = MakeUi("CoinShower", parent, {400, 240}, kLayout);
  Ref<ObjectShower> effect = shower->AddComponent<ObjectShower>();
  ObjectRef coin = MakeUi("Coin", shower, {0, 0}, {32, 32});
  AddImage(coin, "ui/coin.png");
  coin->SetActive(false);
  effect->objectTemplate = coin;
  effect->area = kLayout;
  m.effectWin = {shower};
}

// The risk button, in the right margin below the free-spin counter and the chest; the machine
// shows it while the last win may be gambled.
void MakeRiskButton(SlotMachine& m, const Ref<SlotMachine>& self, ObjectRef parent) {
  Ref<Button> risk =
      MakeButton("Risk", parent, ui::margins::kRisk, ui::margins::kSideButtonSize, "ui/btn_risk.png", {});
  (void)self;
  risk->object()->SetActive(false);
  m.butRisk = risk->object();
  Ref<Button> chest =
      MakeButton("Treasure", parent, ui::margins::kChest, ui::margins::kSideButtonSize, "ui/btn_treasure.png", {});
  chest->object()->SetActive(false);
  m.butTreasure = chest->object();
}

// The coin flight to the balance, the big win's coin drop and the fairies, over everything
// but the panels that take the pointer.
void MakeCelebrations(SlotMachine& m, ObjectRef parent) {
  const Celebrations made = BuildCelebrations(std::move(parent), {150, 440});
  m.fxCoin = made.coinFly;
  const Ref<CoinDrop> drop = made.coinDrop;
  m.onBigWin.AddListener([drop] {
    if (drop) drop->ShowMotion();
  });
}

// --- symbols and features ---------------------------------------------------------------------

void FillPayTable(PayTable& table, const MachineData& data, ObjectRef machine) {
  ObjectRef effects;  // holder of the symbols' marker effects: inactive, so they never draw
  for (const SymbolData& s : data.symbols) {
    SettingPay pay;
    pay.sprite = resources::LoadSprite(s.sprite);
    pay.tyleStyle = s.tyleStyle;
    pay.gifPath = s.gifPath;
    pay.soundCash = s.soundCash.empty() ? AudioClip() : resources::LoadClip(s.soundCash);
    pay.tylePay = s.tylePay;
    if (!s.fxSquare.empty()) {
      if (!effects) {
        effects = GameObject::Create("SymbolEffects", machine);
        effects->SetActive(false);
      }
      ObjectRef fx = MakeFlatSprite("Fx_" + s.name, effects, 1.0f, 1);
      fx->transform().SetLocalEulerAngles(glm::vec3(0.0f));  // inside the marker, already flat
      fx->AddComponent<GifImage>()->gifPath = s.fxSquare;
      pay.fxSquare = fx;
    }
    table.settingPays.push_back(std::move(pay));
  }
  for (const RuleData& r : data.rules) table.settingRules.push_back({resources::LoadSprite(r.sprite), r.description});
}

void FillFeatures(PayTable& table, const MachineData& data, ObjectRef canvas, ObjectRef& riskBackground) {
  // The booster's badges belong to the machine screen, so they are made first and draw under
  // the wheel and the risk game (and the risk game's backdrop), which cover the screen while
  // they play.
  std::vector<ObjectRef> boosters;
  for (const FeatureData& f : data.features) {
    if (f.tyleStyle == TyleStyle::Other) {
      boosters.push_back(BuildBoosterPanel(canvas, f.panel.empty() ? std::string("BoosterPanel") : f.panel));
    }
  }
  riskBackground = BuildRiskBackground(canvas);
  size_t nextBooster = 0;
  for (const FeatureData& f : data.features) {
    SettingBonus entry;
    entry.tyleStyle = f.tyleStyle;
    entry.description = f.description;
    switch (f.tyleStyle) {
      case TyleStyle::Bonus: entry.bonusObj = BuildWheelPanel(canvas, data); break;
      case TyleStyle::Other: entry.bonusObj = boosters[nextBooster++]; break;
      case TyleStyle::Wild: entry.bonusObj = BuildRiskPanel(canvas, data); break;
      default: break;
    }
    table.settingBonus.push_back(std::move(entry));
  }
}

void RequirePicture(const fs::path& file, const fs::path& root, std::string_view path, const std::string& field) {
  if (!resources::Resolve(path, {".png"})) {
    throw MachineDataError(file.string(), field, "missing picture " + (root / std::string(path)).string());
  }
}

void RequireFrames(const fs::path& file, const fs::path& root, std::string_view folder, const std::string& field) {
  if (folder.empty()) return;
  if (resources::LoadAll(folder).empty()) {
    throw MachineDataError(file.string(), field, "no pictures under " + (root / std::string(folder)).string());
  }
}

}  // namespace

MachineData LoadMachineSceneData(std::string_view sceneName) {
  const fs::path root = resources::AssetRoot();
  const fs::path file = DataFile(sceneName);
  MachineData data = LoadMachineData(file, root);
  RequirePicture(file, root, MachineFolder(data) + "reel_frame.png", "gameID");
  for (std::string_view picture : kInterfacePictures) RequirePicture(file, root, picture, "(interface)");
  RequireFrames(file, root, kAnticipationFrames, "(interface)");
  for (size_t i = 0; i < data.symbols.size(); ++i) {
    RequireFrames(file, root, data.symbols[i].gifPath, "symbols[" + std::to_string(i) + "].gifPath");
    RequireFrames(file, root, data.symbols[i].fxSquare, "symbols[" + std::to_string(i) + "].fxSquare");
  }
  for (size_t i = 0; i < data.pathTextWin.size(); ++i) {
    RequireFrames(file, root, data.pathTextWin[i], "pathTextWin[" + std::to_string(i) + "]");
  }
  return data;
}

void BuildMachineScene(const MachineData& data) {
  MakeCamera();

  // The machine's object sits at the world origin; its arena is laid out on the world axes.
  ObjectRef machineObject = GameObject::Create("Machine");
  Ref<SlotMachine> machine = machineObject->AddComponent<SlotMachine>();
  Ref<PayTable> payTable = machineObject->AddComponent<PayTable>();
  Ref<Experience> experience = machineObject->AddComponent<Experience>();
  SlotMachine& m = *machine;
  m.gameID = data.gameID;
  m.cellSize = data.cellSize;
  m.cellScale = data.cellScale;
  m.payTable = payTable;
  m.cellItemTemplate = MakeCellTemplate(machineObject);
  m.realPartical = MakeAnticipationTemplate(machineObject);
  m.highlightLine = MakeHighlightLine(machineObject);
  m.spinSound = MakeSound("SpinSound", machineObject, "sounds/reel_loop.wav", true);
  m.stopSound = MakeSound("StopSound", machineObject, "sounds/reel_stop.wav", false);
  m.cashSound = MakeSound("CashSound", machineObject, "sounds/cash.wav", false);
  m.clickSound = MakeSound("ClickSound", machineObject, "sounds/click.wav", false);
  m.anticipationSound = MakeSound("AnticipationSound", machineObject, "sounds/anticipation.wav", true);
  Ref<AudioSource> music = MakeSound("Music", machineObject, data.music, true);
  music->music = true;
  music->playOnAwake = true;
  m.soundScatter = LoadClips(data.soundScatter);
  m.soundRandom = LoadClips(data.soundRandom);
  for (const std::string& p : data.spritesRandom) m.spritesRandom.push_back(resources::LoadSprite(p));
  for (const std::string& p : data.backgrounds) m.background.push_back(resources::LoadSprite(p));
  FillPayTable(*payTable, data, machineObject);

  // Behind the world: the background picture.
  ObjectRef back = MakeCanvas("Background", -1);
  ObjectRef bg = MakeUi("BG", back, kLayout * 0.5f, kLayout);
  m.BG = AddImage(bg, {});

  // Above the world: the frame that hides the cells outside the window, then the interface.
  ObjectRef canvas = MakeCanvas("Canvas", 0);
  ObjectRef frame = MakeUi("ReelFrame", canvas, kLayout * 0.5f, kLayout);
  AddImage(frame, MachineFolder(data) + "reel_frame.png");
  // The main panel covers the layout from its bottom-left corner, so its children's
  // positions are layout coordinates too.
  ObjectRef mainGame = MakeUi("MainGame", canvas, {0, 0}, kLayout);
  mainGame->GetComponent<RectTransform>()->pivot = glm::vec2(0.0f);
  AddAnimator(mainGame, false);
  m.mainGame = mainGame;
  MakeTopStrip(m, machine, mainGame);
  MakeBottomStrip(m, machine, mainGame);
  MakeWinShow(m, mainGame);
  MakeFreeSpins(m, canvas);
  MakeCardRandom(m, canvas);
  MakeWinEffects(m, data, canvas);
  FillFeatures(*payTable, data, canvas, m.riskBackground);
  MakeRiskButton(m, machine, mainGame);
  m.treasurePanel = BuildTreasurePanel(canvas);
  MakeCelebrations(m, canvas);
  MakeBigWin(m, canvas);
  MakeSpecialOffer(m, machine, canvas);
  MakeRanking(m, machine, canvas);
  const Ref<PaytablePages> paytable = BuildPaytablePanel(canvas, mainGame, machine, *payTable);
  MakeScreens(machine, machineObject, canvas);
  machineObject->GetComponent<MachineScreens>()->paytable = paytable;
  paytable->hasInput = [] { return MachineScreens::Instance && MachineScreens::Instance->PaytableOnTop(); };
  experience->fxLVUP = BuildLevelUpEffect(canvas);
  // A tenth of each stake is earned as experience: at the smallest stake a level takes a few
  // dozen spins (26 for the first), and more as levels rise.
  experience->vExpBase = kExpBase;
}

void BuildMachineScene(const std::string& sceneName) { BuildMachineScene(LoadMachineSceneData(sceneName)); }

void RegisterMachineScenes(Engine& engine) {
  for (std::string_view name : kMachineScenes) {
    auto data = std::make_shared<const MachineData>(LoadMachineSceneData(name));
    engine.RegisterScene(std::string(name), [data] { BuildMachineScene(*data); });
  }
}

}  // namespace slots
