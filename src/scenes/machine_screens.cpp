#include "scenes/machine_screens.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "bonus/wheel_controller.h"
#include "core/pay_table.h"
#include "platform/engine.h"
#include "platform/format.h"
#include "platform/settings.h"
#include "scenes/play_hooks.h"
#include "scenes/settings_panel.h"
#include "scenes/ui_builder.h"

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

void MachineScreens::Awake() { Instance = Ref<MachineScreens>(std::static_pointer_cast<MachineScreens>(shared_from_this())); }

void MachineScreens::Start() {
  if (!dailyPanelDue || !dailyPanel) return;
  dailyPanelDue = false;
  dailyPanel->SetTrigger("Show");
}

void MachineScreens::OnDestroy() {
  if (Instance.get() == this) Instance.reset();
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
  std::string line = ClockOf(r.value("time", int64_t{0})) + "   ";
  line += r.value("freeSpin", false) ? "FREE SPIN" : "STAKE " + FormatNumber(Amount(r, "stake"));
  const std::pair<const char*, const char*> kinds[] = {{"line", "LINES"}, {"scatter", "SCATTERS"}, {"wheel", "WHEEL"}};
  bool won = false;
  for (const auto& [key, name] : kinds) {
    if (Amount(r, key) <= 0) continue;
    line += std::string("   ") + name + " " + FormatNumber(Amount(r, key));
    won = true;
  }
  if (!won) line += "   NO WIN";
  if (const int awarded = r.value("freeSpinsAwarded", 0); awarded > 0) line += "   +" + FormatInt(awarded) + " FREE SPINS";
  if (r.value("jackpotClaim", false)) line += "   JACKPOT";
  return line;
}

void MachineScreens::OpenHistory() {
  if (!historyPanel) return;
  if (historyRows) {
    for (const ObjectRef& row : historyRows->children()) Destroy(row);
    const Json records = Json::parse(Settings::Store().GetString("spinHistory", "[]"), nullptr, false);
    const Ref<PayTable> table = machine ? machine->payTable : Ref<PayTable>();
    int shown = 0;
    if (records.is_array()) {
      for (auto it = records.rbegin(); it != records.rend() && shown < kHistoryRows; ++it) {
        if (!it->is_object() || (machine && it->value("machine", std::string()) != machine->gameID)) continue;
        const float y = 150.0f - 34.0f * static_cast<float>(shown);
        ObjectRef row = ui::MakeUi("Row" + std::to_string(shown), historyRows, {0, y}, {600, 32});
        // The window in small: five columns of three symbols.
        const Json& window = (*it)["window"];
        if (table && window.is_array() && window.size() == 15) {
          for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 3; ++r) {
              const Json& cell = window[static_cast<size_t>(c * 3 + r)];
              if (!cell.is_number_integer()) continue;
              const auto symbol = cell.get<int64_t>();
              if (symbol < 0 || symbol >= static_cast<int64_t>(table->settingPays.size())) continue;
              ObjectRef pic = ui::MakeUi("Cell", row, {-290.0f + 10.0f * static_cast<float>(c), 10.0f - 10.0f * static_cast<float>(r)},
                                         {10, 10});
              Ref<Image> image = ui::AddImage(pic, {});
              image->sprite = table->settingPays[static_cast<size_t>(symbol)].sprite;
              image->preserveAspect = true;
            }
          }
        }
        ObjectRef label = ui::MakeUi("Text", row, {30, 0}, {520, 30});
        ui::AddText(label, HistoryLine(it->dump()), 12, colors::white, TextAlignment::MiddleLeft);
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

bool MachineScreens::Covered() const {
  // A panel that has just closed still fades out for a moment, and takes the pointer while it
  // shows: the reels are free once it is gone.
  const auto covering = [](const Ref<Animator>& a) {
    return a && (a->isShown() || Time::timeAsDouble() - a->stateTime() < kFadeSeconds);
  };
  if (covering(quitPanel) || covering(historyPanel) || covering(dailyPanel)) return true;
  if (SoundSettings::Instance && covering(SoundSettings::Instance->panel)) return true;
  if (machine && machine->ranking && covering(machine->ranking->GetComponent<Animator>())) return true;
  if (machine && covering(machine->specialOffer)) return true;
  if (const Ref<WheelController> wheel = WheelController::Instance; wheel && covering(wheel->animator)) return true;
  if (machine && covering(machine->bigWinAnim)) return true;  // the count-up panel takes the pointer
  if (machine && (machine->inRisk || machine->inTreasure)) return true;  // a bonus game on show
  return false;
}

ObjectRef MachineScreens::MainButton() const {
  if (Shown(quitPanel) || Shown(historyPanel) || Shown(dailyPanel)) return {};
  if (SoundSettings::Instance && SoundSettings::Instance->isOpen()) return {};
  if (machine && machine->ranking) {
    if (auto a = machine->ranking->GetComponent<Animator>(); Shown(a)) return {};
  }
  if (machine && Shown(machine->specialOffer)) {
    return machine->offerButton && machine->offerButton->activeInHierarchy() ? machine->offerButton : ObjectRef();
  }
  if (const Ref<WheelController> wheel = WheelController::Instance; wheel && Shown(wheel->animator)) {
    return wheel->spinBut && wheel->spinBut->interactable ? wheel->spinBut->object() : ObjectRef();
  }
  if (machine && machine->bigWinAnim && machine->bigWinAnim->isShown()) return {};
  if (machine && (machine->inRisk || machine->inTreasure)) return {};  // its own buttons are the way on
  return SpinButtonObject();
}

void MachineScreens::Update() {
  if (!Input::GetKeyDown(Key::Escape)) return;
  if (Shown(quitPanel)) return CloseQuit();
  if (Shown(historyPanel)) return CloseHistory();
  if (Shown(dailyPanel)) {
    dailyPanel->SetTrigger("Hide");
    return;
  }
  if (SoundSettings::Instance && SoundSettings::Instance->isOpen()) return SoundSettings::Instance->Close();
  if (machine && machine->ranking) {
    if (auto a = machine->ranking->GetComponent<Animator>(); Shown(a)) return machine->CloseRank();
  }
  if (machine && Shown(machine->specialOffer)) {
    machine->specialOffer->SetTrigger("Close");
    return;
  }
  if (const Ref<WheelController> wheel = WheelController::Instance; wheel && Shown(wheel->animator)) return;
  if (machine && machine->bigWinAnim && machine->bigWinAnim->isShown()) return;
  // The risk game and the treasure pick end through their own buttons (collect, a chest);
  // Escape does not walk out of them.
  if (machine && (machine->inRisk || machine->inTreasure)) return;
  if (Engine::HasCurrent()) Engine::Current().LoadScene("Lobby");
}

}  // namespace slots
