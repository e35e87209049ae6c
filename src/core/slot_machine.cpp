// SlotMachine: start-up, the arena, the background rotation, the per-frame spin button rule,
// exit and the risk button, the ledger names and the two generic timed tasks.
#include "bonus/wheel_controller.h"

#include <cassert>
#include <chrono>
#include <climits>
#include <cstdio>
#include <utility>

#include "base/random.h"
#include "core/line.h"
#include "core/slot_machine.h"
#include "core/slot_machine_local.h"
#include "core/tile.h"
#include "effects/fairy_controller.h"
#include "platform/camera.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "platform/widgets.h"
#include "rules/spin_timeline.h"
#include "session/store_keys.h"

namespace slots {

Ref<SlotMachine> SlotMachine::Instance;

std::string SlotMachine::ServerAddress() { return slots::ServerAddress(); }

namespace {

// Nothing but a scheduled wake: a frame loop that sleeps while nothing moves steps again
// then, so what a LateUpdate does by the clock happens on time.
Task WakeAfter(float seconds) { co_await WaitSeconds(seconds); }

// "Base001", "Line002", "Tile007": the arena's names carry the 1-based number in three digits.
std::string Numbered(const char* prefix, int32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::string(prefix) + digits;
}

}  // namespace

void SlotMachine::Awake() {
  BindInstance(Instance);
  Application::SetTargetFrameRate(60);
  Application::SetVSync(false);
  session_.clock = [this] {
    return wallClock
               ? wallClock()
               : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                     .count();
  };
  session_.device = [] { return DeviceId(); };
  session().Load();
  Sync();
  shownMoney = money;
  // The landing programs are built on first use (a few milliseconds): here, while the scene
  // loads, rather than inside the frame of the first landing.
  PrepareLanding();
}

void SlotMachine::Start() {
  if (const std::string& why = Settings::Store().unreadable(); !why.empty()) {
    Halt("YOUR SAVED GAME COULD NOT BE READ. CLOSE THE GAME AND START IT AGAIN.");
  }
  // A server the player chose: known to hold the money since it last said so, or asked first.
  if (Settings::Store().HasKey(kServerUrlKey)) {
    contactPending_ = true;
    contactAsked_ = std::chrono::steady_clock::now();
    if (Settings::Store().GetString(kServerPlayKey, "") == ServerAddress()) {
      contactPending_ = false;
      serverPlay_ = true;
      riskUsed_ = true;
      StartTask(ServerState());
    }
  }
  StartTask(SendJackpot(0, false));
  ApplyRoles();
  totalFreeSpins = 0;
  lanes = kPaylineCount;
  Settings::Store().SetString(keys::kLastMachine, gameID);  // the lobby opens on it; saved with the balance below
  InitLabels();
  InitArena();
  detail::Fire(mainGame, "Show");
  LevelUpdate(0);
  if (butRisk) {
    if (auto button = butRisk->GetComponent<Button>()) button->onClick.AddListener([this] { OpenRiskGame(); });
  }
  if (WheelController::Instance) {
    const Ref<SlotMachine> self = Instance;
    // A reward decided at the press is in the balance already and is only shown; a wheel spun
    // without one (a scene that opens it itself) pays here.
    WheelController::Instance->onReward = [self](int32_t reward, bool decided) {
      if (!self) return;
      if (decided) {
        self->ShowMoney(self->shownMoney + reward);
      } else {
        self->SetMoney(self->money + reward, CreditKind::Wheel);
      }
      self->SetWin(reward);
    };
    WheelController::Instance->onClosed = [self] {
      if (self) self->CloseBonus(TyleStyle::Bonus);
    };
  }
  UpdateBackground();
  if (fxImage) fxImage->SetActive(false);
  if (butSpin) butSpin->SetActive(!isAuto);
  if (butAutoSpin) butAutoSpin->SetActive(isAuto);
  ConnectBonusGames();
  if (!serverPlay_) {  // in server play, what a run left is the server's (ServerState)
    Resume();
    ResumeBonusGames();
  }
}

void SlotMachine::ApplyRoles() {
  assert(payTable && "SlotMachine: no pay table");
  std::vector<TyleStyle> roles;
  std::vector<PayRow> pays;
  for (const SettingPay& s : payTable->settingPays) {
    roles.push_back(s.tyleStyle);
    pays.push_back(s.tylePay);
  }
  // What the scene carries decides the features: a wheel panel with a wheel, booster panels.
  MachineFeatures features;
  features.bonusPanel = static_cast<bool>(detail::FeaturePanel(payTable, TyleStyle::Bonus));
  for (const SettingBonus& entry : payTable->settingBonus) {
    features.otherPanels += entry.tyleStyle == TyleStyle::Other && entry.bonusObj;
  }
  features.soundScatterCount = static_cast<int32_t>(soundScatter.size());
  features.treasureChests = TreasureChests();
  session_.SetRules(BuildMachineRules(
      roles, pays, WheelController::Instance ? WheelController::Instance->wheelRewards : std::vector<WheelReward>{},
      features));
  const SymbolTable& table = rules().table;
  totalSymbols = table.totalSymbols;
  scatterIndex = table.scatterIndex;
  wildIndex = table.wildIndex;
  bonusIndex = table.bonusIndex;
  otherIndex = table.otherIndex;
}

void SlotMachine::InitLabels() {
  SetFreeSpins(0);
  DisplayFreeSpins(false);
  SetLine();
  SetMoney(money);
  SetWin(0);
}

void SlotMachine::InitArena() {
  assert(cellItemTemplate && "SlotMachine: no cell template");
  const ObjectRef self = object();
  lines.assign(static_cast<size_t>(totalLine), ObjectRef());
  lineList.assign(static_cast<size_t>(totalLine), Ref<Line>());
  for (int32_t i = 0; i < totalLine; ++i) {
    // The base keeps the world origin, so columns are laid out on the world axes whatever
    // the machine object's own placement.
    ObjectRef base = GameObject::Create(Numbered("Base", i + 1), self);
    // The reel window: the three visible rows (slots 2 to 4) of all the columns. What rolls
    // beyond them, or overshoots on landing, is cut at the window's edge rather than showing
    // as scraps inside the frame. The symbol pictures are a little taller than the pitch, so
    // the edge sits a few hundredths of a pitch inside the rows, where only the neighbours'
    // shadows reach.
    constexpr float kInset = 0.03f;
    Ref<ClipBox> window = base->AddComponent<ClipBox>();
    window->min = glm::vec3(-5.0f * cellSize.x, -cellSize.y, (2.5f + kInset) * cellSize.y);
    window->max =
        glm::vec3((static_cast<float>(totalLine) - 5.0f) * cellSize.x, cellSize.y, (5.5f - kInset) * cellSize.y);
    ObjectRef column = GameObject::Create(Numbered("Line", i + 1), base);
    Ref<Line> line = column->AddComponent<Line>();
    line->idx = i;
    lines[static_cast<size_t>(i)] = column;
    column->transform().SetLocalPosition(glm::vec3((static_cast<float>(i) - 4.5f) * cellSize.x, 0.0f, cellSize.y));
    column->transform().SetLocalScale(glm::vec3(1.0f));
    line->items.assign(static_cast<size_t>(totalCell), Ref<Tile>());

    for (int32_t j = 0; j < totalCell; ++j) {
      ObjectRef cell = Instantiate(cellItemTemplate, column, false);
      cell->SetName(Numbered("Tile", j + 1));
      cell->SetActive(true);  // the template itself is kept inactive so it is never drawn
      Ref<Tile> tile = cell->GetComponent<Tile>();
      assert(tile && "SlotMachine: the cell template carries no Tile");
      tile->slotMachine = Instance;
      tile->onWildShown = [] {
        if (FairyController::Instance) FairyController::Instance->WildShow(0);
      };
      tile->height = cellSize.y;
      tile->SetTileType(Random::Game().Range(0, totalSymbols));
      line->items[static_cast<size_t>(j)] = tile;
      cell->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, static_cast<float>(j) * cellSize.y));
      cell->transform().SetLocalScale(cellScale);
      cell->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

      if (j == 3 && realPartical) {
        ObjectRef fx = Instantiate(realPartical, column, false);
        fx->transform().SetLocalPosition(cell->transform().localPosition());
        fx->SetActive(false);
        objsc.push_back(fx);
      }
    }
    lineList[static_cast<size_t>(i)] = line;
  }
  ClearChoice();
}

void SlotMachine::UpdateBackground() {
  const int32_t count = static_cast<int32_t>(background.size());
  if (count == 0) return;
  int32_t r = Random::Game().Range(0, count);
  // With one picture there is nothing else to pick.
  while (count > 1 && r == lastBG) r = Random::Game().Range(0, count);
  lastBG = r;
  if (BG) BG->sprite = background[static_cast<size_t>(r)];
  if (count > 1) Invoke("UpdateBackground", 180.0f);
}

bool SlotMachine::Call(std::string_view operation, const Arg& /*arg*/) {
  if (operation == "UpdateBackground") {
    UpdateBackground();
    return true;
  }
  return false;
}

void SlotMachine::LateUpdate() {
  // The offer's countdown, once a second while it is on show.
  if (specialOffer && specialOffer->isShown() && Time::time() >= nextOfferRefresh_) {
    nextOfferRefresh_ = Time::time() + 1.0f;
    RefreshOffer();
    StartTask(WakeAfter(1.0f));
  }
  UpdateRiskButton();
  UpdateTreasureButton();
  SpinSavePending();  // a failed background save halts play here, on the main thread
  SettleShows();      // money and prizes whose saves have reached the file show now
  if (!butSpin) return;
  if (!spinButton_ || spinButtonOf_ != butSpin) {
    spinButtonOf_ = butSpin;
    spinButton_ = butSpin->GetComponent<Button>();
  }
  if (spinButton_) spinButton_->interactable = isInput && !isAuto && !inBonus && halted_.empty();
}

void SlotMachine::ExitGame() { Application::Quit(); }

void SlotMachine::OpenRiskGame() {
  ObjectRef panel = detail::FeaturePanel(PayTable::Instance, TyleStyle::Wild);
  if (!panel || !RiskOffered()) return;
  detail::Fire(mainGame, "Hide");
  detail::Fire(panel, "Show");
  StopTask(autoSpinCorotine);
  if (riskBackground) riskBackground->SetActive(true);
  StartRiskGame();
  inRisk = true;
}

Task SlotMachine::DelayAction(float dTime, std::function<void()> callback) { return After(dTime, std::move(callback)); }

Task SlotMachine::RepeatAction(float dTime, int32_t count, std::function<void()> callback1,
                               std::function<void()> callback2, std::function<void()> callback3, int32_t col,
                               std::function<void()> holdStep) {
  for (;;) {
    if (holdStep) {
      // The first column lands first (later ones only ever roll longer); while its landing waits
      // for the save, every column marks time, so they still land in order and step apart.
      if (col == 0 && count <= 2) revealDue_ = true;
      // The same while the server has not answered the press (server play).
      if (revealDue_ && ((revealWaitsForSave && SpinSavePending()) || awaitingServer_)) {
        holdStep();
        co_await WaitSeconds(dTime);
        continue;
      }
    }
    const bool watched = col >= 0 && static_cast<size_t>(col) < wassc.size();
    if (watched && count >= 2 && wassc[static_cast<size_t>(col)]) {
      count += AnticipationSteps(col);  // the anticipation holds this column back
      wassc[static_cast<size_t>(col)] = false;
    }
    if (count >= 2) {
      callback1();
    } else {
      callback3();
    }
    --count;
    if (count < 1) co_return;
    if (count == 1) callback2();
    co_await WaitSeconds(dTime);
  }
}

void SlotMachine::StoreTask(TaskHandle& slot, Task task) {
  StopTask(slot);
  slot = StartTask(std::move(task));
}

void SlotMachine::PlayAtCamera(const AudioClip& clip) {
  if (!clip) return;
  Ref<Camera> camera = Camera::main();
  PlayClipAtPoint(clip, camera ? camera->transform().position() : glm::vec3(0.0f), 1.0f);
}

}  // namespace slots
