// MachineScreens: the screens a machine scene lays over its reels besides the machine's own
// panels (the spin history and the question before quitting), and which screen the keys go
// to. Keys act only on the screen on top:
//   Escape  closes the top panel (picture list, quit question, history, settings, leaderboard,
//           paytable, coin wheel between its spins, offer, daily panel); the wheel waits for
//           its own SPIN, a count-up closes itself and the risk game and the treasure pick end
//           through their own buttons, so there Escape does nothing; with no
//           panel open it goes back to the lobby (a spin in play is already stored: leaving
//           costs nothing)
//   Space   presses the top screen's main button: the wheel's SPIN, the coin wheel's SPIN, the
//           offer's TAKE, the
//           machine's spin (or stop-auto) button; on any other panel (the daily panel too)
//           nothing
//   Left, Right  page the paytable when it is on top
// The scene builder fills every reference; all may be empty but `machine`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/slot_machine.h"
#include "paytable/paytable_pages.h"
#include "platform/animation.h"
#include "platform/component.h"
#include "platform/widgets.h"

namespace slots {

class MachineScreens : public ComponentOf<MachineScreens> {
 public:
  static constexpr int kHistoryRows = 10;
  static constexpr double kFadeSeconds = 0.3;  // a closed panel counts as covering for this long

  static Ref<MachineScreens> Instance;  // the running scene's; set when created

  Ref<SlotMachine> machine;
  Ref<Animator> quitPanel;       // "QUIT THE GAME?" with QUIT and STAY
  Ref<Animator> historyPanel;    // the last spins
  ObjectRef historyRows;         // parent of the history rows, remade at every opening
  Ref<Animator> dailyPanel;      // the daily panel (StartUpController); may be empty
  Ref<PaytablePages> paytable;   // the information pages; may be empty
  Ref<Animator> coinWheelPanel;  // the coin wheel (FortuneWheel); may be empty

  // True: the next machine scene to start opens its daily panel, and clears this. The app
  // sets it once at launch, so the panel greets a run of the game once; tools and tests
  // leave it off.
  static bool dailyPanelDue;

  void Awake() override;
  void Start() override;   // the daily panel, when due
  void Update() override;  // Escape; automatic play held under the screens

  void AskQuit();
  void CloseQuit();
  // Shows the recall records of this machine's last spins, newest first: a small picture of
  // the window, the stake, each credit by kind, the features and the time.
  void OpenHistory();
  void CloseHistory();
  // The coin wheel: automatic play waits while it is open and goes on when it closes. It
  // closes only between coin spins (a spin in play ends with its prize).
  void OpenCoinWheel();
  void CloseCoinWheel();

  // The object whose Button Space presses now; empty when the top screen has none.
  ObjectRef MainButton() const;
  // True while a panel or the wheel covers the reels, or has closed less than kFadeSeconds ago.
  bool Covered() const;
  bool PaytableOnTop() const { return Top() == Screen::Paytable; }

  // One history row's text for a recall record (JSON text of one record); "" when unreadable.
  static std::string HistoryLine(const std::string& record);

 private:
  enum class Screen {
    None,
    PictureList,
    Quit,
    History,
    Daily,
    Settings,
    Ranking,
    Paytable,
    CoinWheel,
    Offer,
    Wheel,
    BigWin,
    BonusGame
  };
  // One screen that can lie over the reels: where its panel is (nullptr when the scene has
  // none) and whether automatic play waits while it shows.
  struct Layer {
    Screen screen;
    bool holdsPlay;
    Animator* (*panel)(const MachineScreens&);
  };
  // Every such screen, top first: the order Space and Escape go by. Asked every frame, so it
  // is one fixed table and a panel is only looked up when the screens above it are closed.
  static std::span<const Layer> Layers();
  Screen Top() const;  // the screen on top; BonusGame: the risk game or the treasure pick
  bool HoldPlayUnderScreens(bool held);
  Animator* RankingPanel() const;
  static bool Shown(const Animator* a) { return a && a->isShown(); }

  // The leaderboard's animator, found once per leaderboard object.
  mutable ObjectRef rankingOf_;
  mutable Ref<Animator> rankingPanel_;
};

}  // namespace slots
