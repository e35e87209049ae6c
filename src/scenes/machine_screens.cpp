#include "scenes/machine_screens.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "ads/house_ads.h"
#include "base/format.h"
#include "bonus/fortune_wheel.h"
#include "bonus/start_up_controller.h"
#include "bonus/wheel_controller.h"
#include "paytable/pay_table.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "scenes/leaderboard_scene.h"
#include "scenes/play_hooks.h"
#include "scenes/settings_panel.h"
#include "scenes/ui_builder.h"
#include "session/store_keys.h"

namespace slots {

Ref<MachineScreens> MachineScreens::Instance;
bool MachineScreens::dailyPanelDue = false;

namespace {

using Json = nlohmann::json;

double Amount(const Json& record, const char* key) {
  return record.contains(key) && record[key].is_number() ? record[key].get<double>() : 0.0;
}

std::string ClockOf(int64_t seconds) {
  if (seconds <= 0) return "--:--";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "--:--";
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

void MachineScreens::Awake() { BindInstance(Instance); }

void MachineScreens::Start() {
  if (!dailyPanelDue || !dailyPanel || !machine) return;
  dailyPanelDue = false;
  // Only a prize that is due opens it: the streak's day marked, COLLECT paying it.
  const DailyState daily = machine->session().Daily();
  if (!daily.due) return;
  if (Ref<StartUpController> panel = dailyPanel->gameObject().GetComponent<StartUpController>()) {
    panel->streakDay = daily.day;
    if (panel->filled()) panel->RewardByDay();
    const Ref<SlotMachine> m = machine;
    panel->onCollect = [m] { return m && m->CollectDaily(); };
  }
  dailyPanelWaits_ = true;  // opens from Update, once the machine's word at its start is read
}

void MachineScreens::AskQuit() {
  if (quitPanel) quitPanel->SetTrigger("Show");
}

void MachineScreens::CloseQuit() {
  if (quitPanel) quitPanel->SetTrigger("Hide");
}

std::string MachineScreens::HistoryLine(const std::string& text) {
  const Json r = Json::parse(text, nullptr, false);
  if (!r.is_object()) return {};
  std::string line = ClockOf(r.value("time", int64_t{0})) + "  ";
  if (r.contains("daily"))
    return line + "DAILY REWARD DAY " + FormatInt(r.value("day", 0)) + "  " + FormatNumber(Amount(r, "daily"));
  line += r.value("freeSpin", false) ? "FREE SPIN" : "STAKE " + FormatNumber(Amount(r, "stake"));
  // Every credit by kind as the record holds it, the bonus games' after the spin's own.
  const std::pair<const char*, const char*> kinds[] = {
      {"line", "LINES"}, {"scatter", "SCATTERS"}, {"wheel", "WHEEL"}, {"pick", "CHESTS"}};
  bool won = false;
  for (const auto& [key, name] : kinds) {
    if (Amount(r, key) <= 0) continue;
    line += std::string("  ") + name + " " + FormatNumber(Amount(r, key));
    won = true;
  }
  if (!won) line += "  NO WIN";
  if (const double risk = Amount(r, "risk"); risk != 0)
    line += (risk > 0 ? "  GAMBLE +" : "  GAMBLE \u2212") + FormatNumber(std::fabs(risk));
  if (const int awarded = r.value("freeSpinsAwarded", 0); awarded > 0)
    line += "  +" + FormatInt(awarded) + " FREE SPINS";
  if (r.value("jackpotClaim", false)) line += "  JACKPOT";
  return line;
}

void MachineScreens::OpenHistory() {
  if (!historyPanel) return;
  if (historyRows) {
    for (const ObjectRef& row : historyRows->children()) Destroy(row);
    const Json records = Json::parse(Settings::Store().GetString(keys::kHistory, "[]"), nullptr, false);
    const Ref<PayTable> table = machine ? machine->payTable : Ref<PayTable>();
    int shown = 0;
    if (records.is_array()) {
      for (auto it = records.rbegin(); it != records.rend() && shown < kHistoryRows; ++it) {
        if (!it->is_object() || (machine && it->value("machine", std::string()) != machine->gameID)) continue;
        // The newest row clear of the "LAST SPINS" banner, the tenth above the panel's rim.
        const float y = 128.0f - 31.0f * static_cast<float>(shown);
        ObjectRef row = ui::MakeUi("Row" + std::to_string(shown), historyRows, {0, y}, {600, 30});
        // The window in small: five columns of three symbols.
        // A record without one (the daily reward's, an older or edited store's) shows none.
        static const Json kNoWindow;
        const Json& window = it->contains("window") ? (*it)["window"] : kNoWindow;
        if (table && window.is_array() && window.size() == 15) {
          for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 3; ++r) {
              const Json& cell = window[static_cast<size_t>(c * 3 + r)];
              if (!cell.is_number_integer()) continue;
              const auto symbol = cell.get<int64_t>();
              if (symbol < 0 || symbol >= static_cast<int64_t>(table->settingPays.size())) continue;
              ObjectRef pic = ui::MakeUi(
                  "Cell", row, {-290.0f + 10.0f * static_cast<float>(c), 10.0f - 10.0f * static_cast<float>(r)},
                  {10, 10});
              Ref<Image> image = ui::AddImage(pic, {});
              image->sprite = table->settingPays[static_cast<size_t>(symbol)].sprite;
              image->preserveAspect = true;
            }
          }
        }
        ObjectRef label = ui::MakeUi("Text", row, {32, 0}, {530, 30});
        ui::AddText(label, HistoryLine(it->dump()), 11, colors::white, TextAlignment::MiddleLeft);
        ++shown;
      }
    }
    if (shown == 0) ui::AddText(ui::MakeUi("Empty", historyRows, {0, 0}, {400, 40}), "No spins yet.", 16);
  }
  historyPanel->SetTrigger("Show");
}

void MachineScreens::CloseHistory() {
  if (historyPanel) historyPanel->SetTrigger("Hide");
}

void MachineScreens::OpenCoinWheel() {
  if (!coinWheelPanel || coinWheelPanel->isShown()) return;
  if (machine) machine->heldByScreen = true;
  coinWheelPanel->SetTrigger("Show");
}

void MachineScreens::CloseCoinWheel() {
  if (!coinWheelPanel || !coinWheelPanel->isShown()) return;
  const Ref<FortuneWheel> coins = FortuneWheel::Instance();
  if (coins && coins->spinning) return;  // the spin ends with its prize first
  coinWheelPanel->SetTrigger("Hide");
  if (!machine) return;
  machine->heldByScreen = false;
  // The step that found the screen open gave up; automatic play (or a series) goes on.
  if (machine->isAuto || machine->totalFreeSpins > 0) machine->AutoSpin();
}

Animator* MachineScreens::RankingPanel() const {
  if (!machine || !machine->ranking) return nullptr;
  if (!rankingPanel_ || rankingOf_ != machine->ranking) {
    rankingOf_ = machine->ranking;
    rankingPanel_ = machine->ranking->GetComponent<Animator>();
  }
  return rankingPanel_.get();
}

namespace {

Animator* PanelOf(const Ref<Animator>& a) { return a.get(); }

}  // namespace

// The screens that can lie over the reels, top first. The pages keep their own hold
// (inPaytable); the wheel, the big win, the offer and the bonus games run the play themselves.
std::span<const MachineScreens::Layer> MachineScreens::Layers() {
  using M = MachineScreens;
  static constexpr Layer kTable[] = {
      {Screen::PictureList, true,
       [](const M&) { return PictureList::Instance ? PanelOf(PictureList::Instance->panel) : nullptr; }},
      {Screen::Quit, true, [](const M& s) { return PanelOf(s.quitPanel); }},
      {Screen::History, true, [](const M& s) { return PanelOf(s.historyPanel); }},
      {Screen::Daily, true, [](const M& s) { return PanelOf(s.dailyPanel); }},
      {Screen::Settings, true,
       [](const M&) { return SoundSettings::Instance ? PanelOf(SoundSettings::Instance->panel) : nullptr; }},
      {Screen::Ranking, true, [](const M& s) { return s.RankingPanel(); }},
      {Screen::Paytable, false, [](const M& s) { return s.paytable ? PanelOf(s.paytable->panel) : nullptr; }},
      {Screen::CoinWheel, true, [](const M& s) { return PanelOf(s.coinWheelPanel); }},
      {Screen::Offer, false, [](const M& s) { return s.machine ? PanelOf(s.machine->specialOffer) : nullptr; }},
      {Screen::Wheel, false,
       [](const M&) { return WheelController::Instance ? PanelOf(WheelController::Instance->animator) : nullptr; }},
      {Screen::BigWin, false, [](const M& s) { return s.machine ? PanelOf(s.machine->bigWinAnim) : nullptr; }},
  };
  return kTable;
}

MachineScreens::Screen MachineScreens::Top() const {
  for (const Layer& layer : Layers()) {
    if (Shown(layer.panel(*this))) return layer.screen;
  }
  // The risk game and the treasure pick end through their own buttons (collect, a chest).
  if (machine && (machine->inRisk || machine->inTreasure)) return Screen::BonusGame;
  return Screen::None;
}

bool MachineScreens::Covered() const {
  if (Top() != Screen::None) return true;
  // A panel that has just closed still fades out for a moment, and takes the pointer while it
  // shows: the reels are free once it is gone.
  for (const Layer& layer : Layers()) {
    const Animator* panel = layer.panel(*this);
    if (panel && Time::timeAsDouble() - panel->stateTime() < kFadeSeconds) return true;
  }
  return false;
}

ObjectRef MachineScreens::MainButton() const {
  switch (Top()) {
    case Screen::None: return SpinButtonObject();
    case Screen::Offer:
      return machine->offerButton && machine->offerButton->activeInHierarchy() ? machine->offerButton : ObjectRef();
    case Screen::CoinWheel: {
      const Ref<FortuneWheel> coins = FortuneWheel::Instance();
      return coins && coins->spinButton && coins->spinButton->interactable ? coins->spinButton->object() : ObjectRef();
    }
    case Screen::Wheel: {
      const Ref<WheelController> wheel = WheelController::Instance;
      return wheel->spinBut && wheel->spinBut->interactable ? wheel->spinBut->object() : ObjectRef();
    }
    default: return {};  // a panel without a main button, or a bonus game with its own
  }
}

// Automatic play (and a series) waits under every screen the player opens over the reels, and
// goes on once the last is closed. `held`: one of the screens that hold the play shows.
// Returns true when the play went on.
bool MachineScreens::HoldPlayUnderScreens(bool held) {
  if (!machine || held == machine->heldByScreen) return false;
  machine->heldByScreen = held;
  // The step that found a screen open gave up; the play goes on from here.
  if (!held && (machine->isAuto || machine->totalFreeSpins > 0)) {
    machine->AutoSpin();
    return true;
  }
  return false;
}

void MachineScreens::Update() {
  // A spin or series told after a restart shows first, alone; the daily panel comes after it.
  if (dailyPanelWaits_ && !(machine && machine->NoticeShowing())) {
    dailyPanelWaits_ = false;
    dailyPanel->SetTrigger("Show");
  }
  // One walk of the screens, every frame: the one on top, and whether any holds the play.
  Screen top = Screen::None;
  bool held = false;
  for (const Layer& layer : Layers()) {
    if (!Shown(layer.panel(*this))) continue;
    if (top == Screen::None) top = layer.screen;
    if (layer.holdsPlay) {
      held = true;
      break;  // the screens above it are known, and none below can change either answer
    }
  }
  if (top == Screen::None && machine && (machine->inRisk || machine->inTreasure)) top = Screen::BonusGame;
  if (HoldPlayUnderScreens(held)) top = Top();  // the play went on: that may have opened a screen
  if (HouseAds::Covering()) return;             // the keys are the advert's while it shows
  if (top == Screen::Paytable) {
    if (Input::GetKeyDown(Key::Left)) paytable->Previous();
    if (Input::GetKeyDown(Key::Right)) paytable->Next();
  }
  if (!Input::GetKeyDown(Key::Escape)) return;
  switch (Top()) {
    case Screen::PictureList: return PictureList::Instance->Close();
    case Screen::Quit: return CloseQuit();
    case Screen::History: return CloseHistory();
    case Screen::Daily: return dailyPanel->SetTrigger("Hide");
    case Screen::Settings: return SoundSettings::Instance->Close();
    case Screen::Ranking: return machine->CloseRank();
    case Screen::Paytable: return paytable->Close();
    case Screen::CoinWheel: return CloseCoinWheel();
    case Screen::Offer: return machine->specialOffer->SetTrigger("Close");
    case Screen::Wheel:
    case Screen::BigWin:
    case Screen::BonusGame: return;  // they end by themselves or through their own buttons
    case Screen::None:
      if (Engine::HasCurrent()) Engine::Current().LoadScene("Lobby");
      return;
  }
}

}  // namespace slots
