#include "scenes/lobby_scene.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "base/format.h"
#include "lobby/load_resources.h"
#include "lobby/lobby_manager.h"
#include "lobby/screen_adaptation.h"
#include "lobby/snap_scroll.h"
#include "online/server_link.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "platform/task.h"
#include "platform/widgets.h"
#include "rules/top_up.h"
#include "scenes/adverts.h"
#include "scenes/settings_panel.h"
#include "scenes/ui_builder.h"
#include "session/balance.h"
#include "session/store_keys.h"

namespace slots {
namespace {

// Layout of the lobby (layout pixels; positions from the canvas centre).
constexpr glm::vec2 kCardSize{240.0f, 300.0f};
constexpr int kCardSpacing = 50;
constexpr float kListY = -32.0f;  // the list's centre: layout y 208
constexpr glm::vec2 kListSize{800.0f, 380.0f};
constexpr float kStartScale = 0.9f;

struct MachineCard {
  const char* scene;
  const char* folder;  // machines/<folder>/
};
constexpr std::array<MachineCard, 3> kCards{{{"Game", "game"}, {"Game2", "game2"}, {"Game3", "game3"}}};

using ui::AddText;
using ui::MakeUi;

// Lobby pictures take the pointer (a card's picture is what a drag starts on).
Ref<Image> AddImage(const ObjectRef& o, std::string_view sprite) { return ui::AddImage(o, sprite, true); }

void PlayClick() {
  static AudioClip click = resources::LoadClip("sounds/click");
  PlayClipAtPoint(click, glm::vec3(0.0f));
}

std::string ShownBalance() { return FormatNumber(StoredBalanceOr(SettingsKeys(Settings::Store()), kStartBalance)); }

// A server that holds the money (server play, online/server_link.h) keeps the balance: the
// lobby asks it once it opens, and shows the data folder's own figure until the answer.
class ServerBalance : public ComponentOf<ServerBalance> {
 public:
  Ref<Text> label;

  void Start() override {
    if (Settings::Store().GetString(kServerPlayKey, "") != ServerAddress()) return;
    StartTask(Ask());
  }

 private:
  Task Ask() {
    WebRequest::Fields form = {{"op", "figures"}, {"machine", "game"}, {"device", DeviceId()}};
    if (const std::string secret = StoredSecret(); !secret.empty()) form.push_back({"secret", secret});
    WebLimits limits;
    limits.kind = "play";
    limits.maxInFlight = 2;
    const std::shared_ptr<WebRequest> request =
        WebRequest::PostForm(ServerAddress() + "SLOTs/PHP/play.php", form, limits);
    while (!request->isDone()) co_await WaitSeconds(0.1f);
    KeepHandedOutSecret(*request);
    if (request->responseCode() != 200) co_return;
    const nlohmann::json figures = nlohmann::json::parse(request->text(), nullptr, false);
    if (label && figures.is_object() && figures.contains("balance") && figures["balance"].is_number())
      label->text = FormatNumber(figures["balance"].get<double>());
  }
};

}  // namespace

void BuildLobbyScene() {
  ObjectRef cameraObject = GameObject::Create("Main Camera");
  cameraObject->transform().SetLocalPosition({0.0f, 0.0f, -10.0f});
  Ref<Camera> camera = cameraObject->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 2.4f;
  camera->backgroundColor = Color32(12, 10, 30);
  cameraObject->AddComponent<ResetAspect>()->projection = CameraProjection::Orthographic;

  ObjectRef canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>()->SetSizeDelta({800.0f, 480.0f});
  Ref<LobbyManager> lobby = canvas->AddComponent<LobbyManager>();
  Ref<LoadResources> preload = canvas->AddComponent<LoadResources>();
  for (const MachineCard& card : kCards) {
    preload->resourcePath.push_back(std::string("machines/") + card.folder + "/symbols");
    preload->resourcePath.push_back(std::string("machines/") + card.folder + "/reel_frame.png");
  }

  AddImage(MakeUi("Background", canvas, {0.0f, 0.0f}, {800.0f, 480.0f}), "ui/lobby_bg");
  // The logo leaves a line under it for the hint: the foot of the screen is the banner's.
  AddImage(MakeUi("Logo", canvas, {0.0f, 190.0f}, {360.0f, 90.0f}), "ui/logo")->preserveAspect = true;
  ObjectRef balance = MakeUi("Balance", canvas, {-290.0f, 212.0f}, {200.0f, 32.0f});
  AddImage(balance, "ui/label_bg")->raycastTarget = false;
  balance->AddComponent<ServerBalance>()->label = AddText(balance, ShownBalance(), 18, Color32(255, 226, 92));

  // The snapping list.
  ObjectRef list = MakeUi("Cards", canvas, {0.0f, kListY}, kListSize);
  Ref<ScrollRect> scroll = list->AddComponent<ScrollRect>();
  ObjectRef content = MakeUi("Content", list, {0.0f, 0.0f}, kListSize);
  scroll->content = content->GetComponent<RectTransform>();
  ObjectRef centre = MakeUi("CenterFrame", list, {0.0f, 0.0f}, kCardSize);

  ObjectRef cardTemplate = MakeUi("CardTemplate", list, {0.0f, 0.0f}, kCardSize);
  AddImage(cardTemplate, "machines/game/lobby_card");
  // The button sits on the card's lower edge, under the machine's title.
  ObjectRef play = MakeUi("Play", cardTemplate, {0.0f, -kCardSize.y * 0.5f - 6.0f}, {160.0f, 56.0f});
  AddImage(play, "ui/btn_play");
  play->AddComponent<Button>();
  cardTemplate->SetActive(false);

  Ref<SnapScroll> snap = list->AddComponent<SnapScroll>();
  snap->styleList = StyleList::Horizontal;
  snap->spacing = kCardSpacing;
  snap->centerFrame = centre->GetComponent<RectTransform>();
  snap->itemSpawn = cardTemplate;
  snap->SpawnData(static_cast<int>(kCards.size()));

  // Our cards, in display order; each PLAY loads its machine by the lobby's operation.
  for (const MachineCard& card : kCards) {
    ObjectRef copy = Instantiate(cardTemplate, content, false);
    copy->SetName(std::string("Card_") + card.scene);
    copy->transform().SetLocalScale(glm::vec3(kStartScale, kStartScale, 1.0f));
    copy->GetComponent<Image>()->sprite = resources::LoadSprite(std::string("machines/") + card.folder + "/lobby_card");
    Ref<Button> button = copy->Find("Play")->GetComponent<Button>();
    std::string scene = card.scene;
    button->onClick.AddListener([lobby, scene] {
      if (!lobby) return;
      PlayClick();
      if (scene == "Game")
        lobby->LoadGame3();
      else if (scene == "Game2")
        lobby->LoadGame1();
      else
        lobby->LoadGame2();
    });
    // A click on a side card (not on its PLAY) brings it to the middle.
    const int index = static_cast<int>(snap->lstObj.size());
    copy->AddComponent<Button>()->onClick.AddListener([snap, index] {
      if (snap) snap->Bring(index);
    });
    copy->SetActive(true);
    snap->AddItem(copy);
    lobby->cardScenes.push_back(card.scene);
  }
  lobby->cards = snap;
  // Start on the machine last played, else on the middle card, so the player sees all three.
  int first = 1;
  const std::string last = Settings::Store().GetString(keys::kLastMachine, "");
  for (size_t i = 0; i < kCards.size(); ++i) {
    if (last == kCards[i].folder) first = static_cast<int>(i);
  }
  content->GetComponent<RectTransform>()->SetAnchoredPosition({-static_cast<float>(snap->bttnDistance * first), 0.0f});

  // Settings: a button beside the balance and its panel above everything.
  ObjectRef settingsButton = MakeUi("SettingsButton", canvas, {300.0f, 212.0f}, {96.0f, 40.0f});
  AddImage(settingsButton, "ui/btn_settings");
  settingsButton->AddComponent<Button>()->onClick.AddListener([] {
    if (SoundSettings::Instance) SoundSettings::Instance->Open();
  });

  ObjectRef hint = MakeUi("Hint", canvas, {0.0f, 140.0f}, {700.0f, 20.0f});
  AddText(hint, "Swipe, click a card or use the arrow keys to choose a machine; PLAY or Enter plays", 14,
          Color32(230, 230, 255, 220));

  ObjectRef music = GameObject::Create("LobbyMusic");
  Ref<AudioSource> source = music->AddComponent<AudioSource>();
  source->clip = resources::LoadClip("sounds/lobby_music");
  source->loop = true;
  source->music = true;
  source->playOnAwake = true;
  source->SetVolume(0.6f);

  BuildSettingsPanel(canvas, {0.0f, 0.0f});
  AddLobbyAdverts();
  // An advert on show keeps the lobby's keys (it closes on its own Escape).
  lobby->covered = [] { return HouseAds::Covering(); };
  // Escape closes the settings when they are open; otherwise it quits, as the lobby always did.
  lobby->panelOpen = [] { return SoundSettings::Instance && SoundSettings::Instance->isOpen(); };
  lobby->closeTopPanel = [] {
    if (!SoundSettings::Instance || !SoundSettings::Instance->isOpen()) return false;
    SoundSettings::Instance->Close();
    return true;
  };
}

void RegisterLobbyScene(Engine& engine) {
  engine.RegisterScene(std::string(kLobbyScene), [] { BuildLobbyScene(); });
}

}  // namespace slots
