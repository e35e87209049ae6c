/*
 * Puts a machine scene into the state one picture needs. A chain of branches matches the panel's
 * name exactly; each checks that its parts exist, returning a message if not, then opens the panel
 * and plays it to the wanted moment. Branches that succeed fall through to a common two-second
 * advance and an empty result. Callbacks and flags changed on the way are not put back, so the
 * scene is meant for the picture and not for play afterwards.
 */
#include "scenes/screenshot_panels.h"

#include "bonus/bonus_controller.h"
#include "bonus/fortune_wheel.h"
#include "bonus/poker_controller.h"
#include "bonus/wheel_controller.h"
#include "core/panel_children.h"
#include "core/slot_machine.h"
#include "online/ranking_controller.h"
#include "paytable/pay_table.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "scenes/machine_screens.h"
#include "scenes/settings_panel.h"

#include <chrono>
#include <thread>

namespace slots {

namespace {

// Takes the first entry that has both the role and a panel object; an entry of that role without
// an object is passed over. Empty when there is no pay table or no such entry.
ObjectRef FeaturePanelOf(const SlotMachine& m, TyleStyle role) {
  if (!m.payTable) return {};
  for (const SettingBonus& entry : m.payTable->settingBonus) {
    if (entry.tyleStyle == role && entry.bonusObj) return entry.bonusObj;
  }
  return {};
}

// An object without an animator is shown by activation alone, and an empty handle is ignored.
void Show(const ObjectRef& o) {
  if (!o) return;
  o->SetActive(true);
  if (auto a = o->GetComponent<Animator>()) a->SetTrigger("Show");
}

}  // namespace

std::string OpenPanelForPicture(std::string_view name, Engine& engine, int page) {
  const Ref<SlotMachine> machine = SlotMachine::Instance;
  if (!machine) return "--panel: the scene has no machine";
  SlotMachine& m = *machine;
  if (name == "Wheel") {
    if (!WheelController::Instance) return "--panel: the machine has no wheel";
    WheelController::Instance->OpenWheel();
  } else if (name == "History") {
    if (!MachineScreens::Instance) return "--panel: the machine has no history";
    MachineScreens::Instance->OpenHistory();
  } else if (name == "Settings") {
    if (!SoundSettings::Instance) return "--panel: the machine has no settings";
    SoundSettings::Instance->Open();
  } else if (name == "Daily") {
    if (!MachineScreens::Instance || !MachineScreens::Instance->dailyPanel)
      return "--panel: the machine has no daily panel";
    Show(MachineScreens::Instance->dailyPanel->object());
  } else if (name == "Risk") {
    const ObjectRef panel = FeaturePanelOf(m, TyleStyle::Wild);
    const Ref<PokerController> poker =
        panel ? panel->GetComponentInChildren<PokerController>(true) : Ref<PokerController>();
    if (!poker) return "--panel: the machine has no risk game";
    poker->onCommit = nullptr;  // a picture gambles nothing
    poker->onClosed = nullptr;
    // Stands in for the machine's last win, so the game has a stake to show even when nothing was
    // won.
    poker->gambledWin = [] { return 1000000.0; };
    if (m.riskBackground) m.riskBackground->SetActive(true);
    Show(panel);
    // Half a second lets the panel begin its opening before the game itself starts and a card is
    // bet on.
    engine.Advance(0.5f);
    poker->Open();
    poker->BetPoker("red");
  } else if (name == "Treasure") {
    const ObjectRef panel = m.treasurePanel;
    const Ref<BonusController> chests =
        panel ? panel->GetComponentInChildren<BonusController>(true) : Ref<BonusController>();
    // The row that holds the chests is reached through this item's parent below, so both have to
    // exist before anything is opened.
    if (!chests || !chests->itemBonus || !chests->itemBonus->parent())
      return "--panel: the machine has no treasure pick";
    chests->onCredit = nullptr;  // a picture credits nothing
    chests->onEnded = nullptr;
    chests->onClosed = nullptr;
    Show(panel);
    engine.Advance(0.5f);
    chests->UpdateData();
    // The first child is opened with 500000 and the second with 250000; a row with fewer than two
    // children opens just what it has.
    const ObjectRef row = chests->itemBonus->parent();
    for (size_t i = 0; i < 2 && i < row->childCount(); ++i)
      chests->OnSelected(row->GetChild(i), i == 0 ? 500000 : 250000);
  } else if (name == "Leaderboard") {
    const Ref<RankingController> board = RankingController::Instance;
    if (!board || !board->userRank) return "--panel: the machine has no leaderboard";
    m.GetRank();
    // The ranking comes from a server: real time passes until the player's own record (and
    // the rows' pictures) are in, a few seconds at most.
    for (int i = 0; i < 100 && !board->userRank->activeSelf(); ++i) {
      // Each pass moves the scene 0.1 s but sleeps 20 ms, so 100 passes give the server at least 2
      // s of real time. If the record has not come by then, the loop ends without an error and the
      // picture is taken as it stands.
      engine.Step(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ten more passes, at least 0.2 s of real time, for the pictures that may arrive after the
    // record.
    for (int i = 0; i < 10; ++i) {
      engine.Step(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else if (name == "Paytable") {
    const Ref<MachineScreens> screens = MachineScreens::Instance;
    if (!screens || !screens->paytable) return "--panel: the machine has no paytable";
    // Pages count from 1 on the command line and from 0 in Open, so page 3 opens index 2. The
    // other panels ignore the number.
    if (page < 1 || page > PaytablePages::kPages) return "--page: the paytable has pages 1 to 4";
    screens->paytable->Open(page - 1);
  } else if (name == "CoinWheel") {
    const Ref<FortuneWheel> coins = FortuneWheel::Instance();
    if (!coins || !MachineScreens::Instance || !MachineScreens::Instance->coinWheelPanel) {
      return "--panel: the machine has no coin wheel";
    }
    // Has to be set before StartSpin below, so that the spin already runs without touching the
    // stored coins.
    coins->storeCoins = false;  // a picture spends and wins no coins
    MachineScreens::Instance->OpenCoinWheel();
    engine.Advance(0.5f);
    coins->StartSpin();  // at 2 of its 6 seconds below: turning fast, lights chasing
  } else if (name == "Booster") {
    // The booster's opening where the evaluation puts it (at its mark), two seconds in.
    const ObjectRef booster = FeaturePanelOf(m, TyleStyle::Other);
    if (!booster) return "--panel: the machine has no booster";
    const ObjectRef anchors = booster->GetChild(booster_child::kAnchors);
    const ObjectRef opening = booster->GetChild(booster_child::kOpening);
    const glm::vec3 p = anchors->transform().position();
    // The anchors move to the middle first, keeping their depth, because the mark is their child
    // and moves with them. Reading the mark's position before this step would put the opening at
    // the old place.
    anchors->transform().SetPosition(glm::vec3(0.0f, 0.0f, p.z));
    opening->transform().SetPosition(anchors->GetChild(booster_child::kMark)->transform().position());
    if (auto a = opening->GetComponent<Animator>()) a->SetTrigger("Open");
  } else {
    return "--panel: unknown panel \"" + std::string(name) +
           "\" (Risk, Treasure, Daily, History, Settings, Wheel, CoinWheel, Leaderboard, Paytable, Booster)";
  }
  engine.Advance(2.0f);  // opened, dealt or turned, and at rest
  return {};
}

}  // namespace slots
