/*
 * Runs a card gamble on a win: a bet on a suit is decided first, and the card's animation then
 * shows the result. BetPoker fills lastDeal_ or leaves it to a remote answer, and the
 * MoveThenFlipPoker task waits for Held() to clear before it turns the card and calls Win or Lose.
 * Open must come first, since bets and collects need open_. They also need allowBet, which is down
 * while a card is in play or a collect waits. A loss, a closing win, a refused deal and a collect
 * end in Finish.
 */
#include "bonus/poker_controller.h"

#include <algorithm>
#include <utility>

#include "base/random.h"
#include "platform/camera.h"
#include "platform/tween.h"

namespace slots {

void ItemPoker::Awake() { image = gameObject().GetComponent<Image>(); }

// Looks the image up again when it is empty, so the picture can be set even if Awake has not run
// yet.
void ItemPoker::UpdateData(const Sprite& sp) {
  if (!image) image = gameObject().GetComponent<Image>();
  if (image) image->sprite = sp;
}

void PokerController::Awake() {
  pokers.clear();
  for (const Sprite& sprite : resources::LoadAll(pokerPath)) {
    const std::string& name = sprite.name();
    if (name.find("FaceDown") != std::string::npos) {
      faceDown = sprite;
      continue;
    }
    // The position in this list is what a deal's card index refers to; the face-down picture is
    // kept out so that it can't be dealt.
    pokers.push_back(Poker{PokerTypeFromName(name), sprite});
  }
}

void PokerController::OnEnable() {
  // The slots are read at the first enable only, so the history row survives the panel being
  // hidden and shown again.
  if (slotsTaken_) return;
  slotsTaken_ = true;
  cards.clear();
  points.clear();
  if (!endPos) return;
  for (size_t i = 0; i < endPos->childCount(); ++i) points.push_back(endPos->GetChild(i));
}

void PokerController::Open() {
  // Read once per game: later changes of the gambled win don't alter the stake until the next
  // Open.
  stake_ = gambledWin ? gambledWin() : 0;
  lastWin = 0;
  riskTimes = 0;
  allowBet = true;
  open_ = true;
  SetCollectable(true);
}

void PokerController::BetPoker(const std::string& type) {
  if (!allowBet || !open_) return;
  if (pokers.empty()) return;  // nothing to deal: the bet is refused
  allowBet = false;
  typeBet = type;
  SetCollectable(false);
  if (remoteDeal && remoteDeal(type)) {
    lastDeal_ = RiskDeal{};  // until the answer comes (revealHeld holds the card meanwhile)
  } else {
    // Same order as pokers, so the card index decided from this list also picks the sprite.
    std::vector<PokerType> suits;
    suits.reserve(pokers.size());
    for (const Poker& p : pokers) suits.push_back(p.pokerType);
    lastDeal_ = DecideRiskDeal(RiskState{stake_, lastWin, riskTimes}, type, suits, Random::Game());
    // Decided: committed before the card moves.
    if (onCommit) onCommit(lastDeal_.balanceChange, lastDeal_.closes ? 0.0 : lastDeal_.after.lastWin);
  }
  InitPoker();
  StartTask(MoveThenFlipPoker());
  // Counted after the decision: the first bet after Open is decided with riskTimes 0.
  riskTimes += 1;
}

bool PokerController::InitPoker() {
  if (!itemPoker || !startPos) return false;
  curP = Instantiate(itemPoker, startPos, false);
  curP->SetActive(true);
  curP->transform().SetPosition(startPos->transform().position());
  if (Ref<ItemPoker> item = curP->GetComponent<ItemPoker>()) item->UpdateData(faceDown);
  return true;
}

Task PokerController::MoveThenFlipPoker() {
  // The task keeps its own handle to the card it animates.
  const ObjectRef card = curP;
  if (card) {
    tween::Move(card, transform().position(), kStepSeconds).SetEase(Ease::InSine);
    tween::Scale(card, glm::vec3(1.2f, 1.2f, 0.0f), kStepSeconds).SetEase(Ease::InSine);
  }
  co_await WaitSeconds(kStepSeconds);
  if (card) {
    const glm::vec3 e = card->transform().localEulerAngles();
    tween::RotateLocal(card, glm::vec3(e.x, 90.0f, e.z), kStepSeconds).SetEase(Ease::Linear);
  }
  co_await WaitSeconds(kStepSeconds);
  while (Held()) co_await NextFrame();  // edge-on until the deal is in the file
  // Read only after the hold, because a remote answer may fill lastDeal_ during it.
  const RiskDeal deal = lastDeal_;
  if (deal.card < 0 || static_cast<size_t>(deal.card) >= pokers.size()) {
    // Nothing was dealt (refused): the game ends with nothing changed.
    if (card) Destroy(card);
    curP = {};
    allowBet = true;
    Finish(0, 0);
    co_return;
  }
  if (card) {
    if (Ref<ItemPoker> item = card->GetComponent<ItemPoker>()) {
      // The face is swapped while the card stands at 90 degrees, where the change can't be seen;
      // it then turns back to 0.
      item->UpdateData(pokers[static_cast<size_t>(deal.card)].sprite);
    }
    const glm::vec3 e = card->transform().localEulerAngles();
    tween::RotateLocal(card, glm::vec3(e.x, 0.0f, e.z), kStepSeconds).SetEase(Ease::Linear);
  }
  co_await WaitSeconds(kStepSeconds);
  FlipCompleted();
  MovePoker();
  co_await WaitSeconds(kStepSeconds);
  // A negative multiplier is neither loss nor win: the game stays open with lastWin unchanged.
  if (deal.multiplier == 0) {
    Lose();
  } else if (deal.multiplier > 0) {
    Win(deal.multiplier);
  }
  allowBet = true;
  // Finish has cleared open_ if the game ended, so collecting comes back only for a game that goes
  // on.
  if (open_) SetCollectable(true);
}

// Puts the new card in the history. In a full row card 1 slides to point 0, card 2 to point 1 and
// so on, which frees the last point for MovePoker; the oldest card is destroyed once the slide is
// over.
void PokerController::FlipCompleted() {
  if (cards.size() >= kHistorySlots) {
    for (size_t k = 1; k < cards.size(); ++k) {
      if (cards[k] && k - 1 < points.size() && points[k - 1]) {
        tween::Move(cards[k], points[k - 1]->transform().position(), kShiftSeconds).SetEase(Ease::InOutQuad);
      }
    }
  }
  cards.push_back(curP);
  if (cards.size() > kHistorySlots) {
    ObjectRef oldest = cards.front();
    cards.erase(cards.begin());
    if (oldest) Destroy(oldest, kShiftSeconds);
  }
}

void PokerController::MovePoker() {
  if (!curP || cards.empty()) return;
  // FlipCompleted must run first: the new card is then the last entry, and its index is its slot.
  const size_t slot = cards.size() - 1;
  if (slot < points.size() && points[slot]) {
    tween::Move(curP, points[slot]->transform().position(), kStepSeconds).SetEase(Ease::InSine);
  }
  if (endPos) tween::Scale(curP, endPos->transform().localScale(), kStepSeconds).SetEase(Ease::InSine);
}

void PokerController::Win(int32_t x) {
  (void)x;  // the decided deal holds the new pending amount
  lastWin = lastDeal_.closes ? lastDeal_.shownWin : lastDeal_.after.lastWin;
  PlayClip(0);
  if (lastDeal_.closes) Finish(lastDeal_.balanceChange, lastDeal_.shownWin);
}

void PokerController::Lose() {
  lastWin = -stake_;
  PlayClip(1);
  Finish(lastDeal_.balanceChange, 0);
}

void PokerController::Close() {
  if (!allowBet || !open_) return;
  const double credit = RiskCollectCredit(RiskState{stake_, lastWin, riskTimes});
  // Commit comes before the Held() check, as the commit itself may start the save to wait for.
  if (onCommit) onCommit(credit, 0);
  if (!Held()) {
    Finish(credit, credit);
    return;
  }
  allowBet = false;  // no bet nor second collect while the collect waits
  SetCollectable(false);
  StartTask(FinishWhenSaved(credit, credit));
}

void PokerController::ResetTimes() {
  // Collects once the bet count reaches the limit; Close ignores the call while a card is in play.
  if (riskTimes >= kRiskAutoCollect) Close();
}

void PokerController::Finish(double change, double win) {
  // Reported before the state is cleared, while onClosed comes last and finds the game already
  // closed. The change is only passed on for display here.
  if (onShow) onShow(change, win > 0 ? win : 0);
  open_ = false;
  lastWin = 0;
  riskTimes = 0;
  SetCollectable(false);
  if (onClosed) onClosed();
}

Task PokerController::FinishWhenSaved(double change, double win) {
  while (Held()) co_await NextFrame();
  allowBet = true;
  Finish(change, win);
}

void PokerController::PlayClip(size_t index) {
  if (index >= audioClips.size() || !audioClips[index]) return;
  Ref<Camera> camera = Camera::main();
  // Played at the camera's position, or at the origin when there is no main camera.
  PlayClipAtPoint(audioClips[index], camera ? camera->transform().position() : glm::vec3(0.0f), 1.0f);
}

void PokerController::SetCollectable(bool on) {
  if (collect) collect->interactable = on;
}

Task PokerController::DelayAction(float dTime, std::function<void()> callback) {
  return After(dTime, std::move(callback));
}

}  // namespace slots
