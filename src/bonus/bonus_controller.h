// BonusController: the treasure pick of a machine scene. The screen shows closed chests; the
// player taps them one at a time; each opened chest holds credits or is empty. The game ends
// at the first empty chest or when every chest was opened with credits; its total is then
// shown as the win (at once when all were opened, three seconds later after an empty one) and
// three seconds after the deciding pick the screen hands back (`onClosed`).
//
// The game is decided whole when it opens (rules/treasure_rules.h: DecideTreasurePick) and
// the machine stores that decision in the same save as the spin that opens it; a tap reveals
// the next decided chest, and each chest's credit is committed at its tap (`onCredit`); the
// chest shows what it holds only once that save is in the file (`revealHeld`), staying shut
// till then, and no other chest opens meanwhile. A game without a decision (a scene that opens
// the screen itself) draws each chest at its tap.
//
// The component knows nothing of the machine: the machine fills in the callbacks.
//
// Chest layout (scenes/bonus_panels.h builds a complete screen): every child of itemBonus's
// parent is a chest with a Button; child 0 the closed view; child 1 the opened view with a
// GifImage, whose child 0 holds the value Text and child 1 the empty marker.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/task.h"

namespace slots {

class BonusController : public ComponentOf<BonusController> {
 public:
  static constexpr float kCloseDelay = 3.0f;  // seconds from the deciding pick to the hand-back
  static inline const std::string kHavePath = "Chest/Have";
  static inline const std::string kEmptyPath = "Chest/Empty";

  static Ref<BonusController> Instance;  // set when the component is created

  ObjectRef itemBonus;                  // one chest; its parent's children are the chests
  std::vector<AudioClip> clipTreasure;  // [0] credits, [1] empty; empty list: silent
  int32_t count = 0;                    // chests still to open; -1 once the game is lost
  double totalBonus = 0;                // credits won in this game

  // The stake a chest is drawn from when no decision was given (line bet, active lines).
  uint64_t lineBet = 0;
  int32_t lanes = 1;
  // The decided chests in opening order (see the top of the file); UpdateData keeps them.
  std::vector<int32_t> decided;
  // Chests of this game opened (and paid) before the screen was closed between chests: UpdateData
  // shows the first ones open with these values and counts them in the total, never paying again.
  std::vector<int32_t> paid;
  // Shown while a tap would open a chest (playing()): it closes the screen between chests.
  ObjectRef closeButton;

  // Set by the machine; any may be empty. onCredit: a chest paid `value` (one save);
  // onEnded: the game is decided (its last chest opened), before the delayed close;
  // onShowWin: the total as the win; onClosed: the hand-back.
  std::function<void(int32_t value)> onCredit;
  std::function<void()> onEnded;
  std::function<void(double total)> onShowWin;
  std::function<void()> onClosed;
  // True while what onCredit / onEnded stored is not in the file yet: the chest stays shut.
  std::function<bool()> revealHeld;

  void Awake() override;

  // Arms a new game on all chests: every chest closed, its button on and bound to its tap.
  void UpdateData();
  // Opens chest `obj` with `bonus` credits (0: empty). Ignored once the game is lost or over.
  void OnSelected(const ObjectRef& obj, int32_t bonus);
  // Hands the screen back between chests (onClosed) without ending the game: what is left of it
  // stays the machine's to offer. Ignored while a chest waits for its save or once decided.
  void Close();
  void LateUpdate() override;
  // A timed task of this component; start it with StartTask.
  Task DelayAction(float dTime, std::function<void()> callback);

  bool playing() const { return armed_ && count > 0 && !revealing_; }  // a tap would open a chest
  int32_t opened() const { return opened_; }

 private:
  void Tap(const ObjectRef& chest);
  void Reveal(const ObjectRef& chest, int32_t bonus);
  void ShowOpened(const ObjectRef& chest, int32_t bonus);
  void Finish();  // the deciding chest is shown: the win and the delayed close
  Task RevealWhenSaved(ObjectRef chest, int32_t bonus);
  void PlayClip(bool credits);
  bool armed_ = false;
  bool revealing_ = false;  // a chest waits for its save to show
  int32_t opened_ = 0;
};

}  // namespace slots
