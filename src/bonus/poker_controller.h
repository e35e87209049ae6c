// PokerController: the risk card game of a machine scene. The machine's risk button opens its
// panel to gamble the last spin's win W (already credited). The player bets on the colour or
// the suit of the next card; the card is dealt face down, flipped and filed into a row of the
// last five cards. A right colour doubles the pending amount, a right suit quadruples it, a
// wrong guess takes W back and closes the game; collecting credits the pending amount; the
// sixth winning bet collects by itself (rules/poker_rules.h has the rules and the money).
//
// Every deal is decided when its bet is pressed, and its money is committed at once, before
// the card moves: a loss takes W back, an automatic collect credits, a win stores the pending
// amount so that a game cut off is collected at the next start (the machine does that, through
// `onCommit`). The animation then only shows the decided card, and only once its save is in
// the file (`revealHeld`): the card turns edge-on and stays so until then. A collect shows its
// credit the same way. The collect button is not available while a card is being dealt, so a
// deal cannot end after a collect.
//
// The component knows nothing of the machine: the machine fills in the callbacks.
//
// Scene set-up (scenes/bonus_panels.h builds a complete panel):
//   pokerPath  resource folder of the deck: every picture but "FaceDown" is a card whose suit
//              comes from its name (PokerTypeFromName)
//   startPos   where a new card appears, and its parent
//   endPos     the history row: its children (at least five) are the slots; its scale is the
//              filed cards' scale
//   itemPoker  the card template (an ItemPoker on an Image)
//   collect    the collect button (Close); not interactable while dealing
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/resources.h"
#include "platform/task.h"
#include "platform/widgets.h"
#include "rules/poker_rules.h"

namespace slots {

// One card of the deck.
struct Poker {
  PokerType pokerType = PokerType::Diamonds;
  Sprite sprite;
};

// The view of one dealt card.
class ItemPoker : public ComponentOf<ItemPoker> {
 public:
  Ref<Image> image;  // this object's Image, taken when created
  void Awake() override;
  void UpdateData(const Sprite& sp);
};

class PokerController : public ComponentOf<PokerController> {
 public:
  static constexpr float kStepSeconds = 0.5f;   // each step of the deal
  static constexpr float kShiftSeconds = 1.0f;  // the history row moving up by one
  static constexpr size_t kHistorySlots = 5;

  std::string pokerPath = "Cards/";
  Sprite faceDown;
  std::vector<Poker> pokers;  // the deck, in load order
  ObjectRef startPos;
  ObjectRef endPos;
  ObjectRef itemPoker;
  std::vector<ObjectRef> cards;       // the history row, oldest first
  std::vector<ObjectRef> points;      // history slots
  std::vector<AudioClip> audioClips;  // [0] win, [1] lose; either may be missing
  Ref<Button> collect;                // the collect button; may be empty
  bool allowBet = true;
  std::string typeBet;
  ObjectRef curP;      // the card being dealt
  double lastWin = 0;  // pending amount
  int32_t riskTimes = 0;

  // Set by the machine. Any may be empty.
  // The win being gambled (the machine's last win), read when the game opens.
  std::function<double()> gambledWin;
  // One save: the balance changes by `change` and the pending amount of an open game is
  // stored (0: no game to take up).
  std::function<void(double change, double pending)> onCommit;
  // The presentation of a decided change: the balance label and the win label.
  std::function<void(double change, double win)> onShow;
  // The hand-back: CloseBonus(Wild).
  std::function<void()> onClosed;
  // True while what onCommit stored is not in the file yet: the card's face and the money wait.
  std::function<bool()> revealHeld;
  // A deal decided elsewhere (a server that holds the money): asked with the bet, true when it
  // was asked; the answer comes to TakeDeal while revealHeld holds the card edge-on. Empty or
  // false: decided here.
  std::function<bool(const std::string& type)> remoteDeal;
  // The deal decided elsewhere, for the card being dealt. One with no card (a refusal) ends the
  // game with nothing changed.
  void TakeDeal(const RiskDeal& deal) { lastDeal_ = deal; }

  void Awake() override;     // builds the deck from pokerPath (see the top of the file)
  void OnEnable() override;  // first time: empties the history, takes the slots from endPos

  // Starts a game on the machine's win: called when the panel opens.
  void Open();
  // Places a bet named `type` ("red", "black", "diamonds", "hearts", "spade", "clubs"; other
  // names deal and neither win nor lose). Ignored while a card is being dealt, and when the
  // deck is empty (nothing is dealt).
  void BetPoker(const std::string& type);
  // Collects the pending amount and closes (once the collect is saved). Ignored while a card
  // is being dealt or a collect waits for its save.
  void Close();
  // Collects and closes when six or more bets were placed; otherwise nothing.
  void ResetTimes();
  // A timed task of this component; start it with StartTask.
  Task DelayAction(float dTime, std::function<void()> callback);

  bool dealing() const { return !allowBet; }
  bool open() const { return open_; }
  double stake() const { return stake_; }
  int32_t lastCard() const { return lastDeal_.card; }

 private:
  bool InitPoker();
  Task MoveThenFlipPoker();  // shows lastDeal_ once it is held no more
  void FlipCompleted();
  void MovePoker();
  void Win(int32_t x);
  void Lose();
  void Finish(double change, double win);
  Task FinishWhenSaved(double change, double win);
  bool Held() const { return revealHeld && revealHeld(); }
  void PlayClip(size_t index);
  void SetCollectable(bool on);

  bool open_ = false;
  bool slotsTaken_ = false;
  double stake_ = 0;
  RiskDeal lastDeal_;
};

}  // namespace slots
