/*
 * Runs the chest game: UpdateData sets up the chests and binds each unopened one to Tap, which
 * picks a value for OnSelected. OnSelected settles money and state first, through the callbacks,
 * and Reveal shows the chest afterwards, at once or by way of RevealWhenSaved. The methods share
 * count: after a pick, above 0 means chests remain, 0 that all paid, -1 that an empty one ended
 * the game.
 */
#include "bonus/bonus_controller.h"

#include <string>
#include <utility>

#include "base/random.h"
#include "effects/gif_image.h"
#include "platform/camera.h"
#include "platform/widgets.h"
#include "rules/treasure_rules.h"

namespace slots {

Ref<BonusController> BonusController::Instance;

namespace {

void Show(const ObjectRef& o, bool on) {
  if (o) o->SetActive(on);
}

}  // namespace

void BonusController::Awake() { BindInstance(Instance); }

void BonusController::UpdateData() {
  count = 0;
  totalBonus = 0;
  opened_ = 0;
  armed_ = true;
  if (!itemBonus || !itemBonus->parent()) return;
  const ObjectRef parent = itemBonus->parent();
  for (size_t i = 0; i < parent->childCount(); ++i) {
    const ObjectRef chest = parent->GetChild(i);
    // Paid chests take the first places, whichever ones were tapped: paid {50, 20} with five
    // chests opens children 0 and 1, leaving count 3 and totalBonus 70. opened_ restarts at 0, so
    // decided is read from its first entry.
    if (i < paid.size()) {
      // Opened before a close: shown open with its credit, counted in the total, not tappable.
      if (Ref<Button> button = chest->GetComponent<Button>()) button->interactable = false;
      totalBonus += paid[i];
      ShowOpened(chest, paid[i]);
      continue;
    }
    count += 1;
    Show(chest->GetChild(0), true);
    Show(chest->GetChild(1), false);
    if (Ref<Button> button = chest->GetComponent<Button>()) {
      button->interactable = true;
      // UpdateData can run again on the same chests; a listener left over could make one tap
      // settle two decided values.
      button->onClick.RemoveAllListeners();
      const Ref<BonusController> self = Instance;
      button->onClick.AddListener([self, chest] {
        if (self) self->Tap(chest);
      });
    }
  }
}

void BonusController::Tap(const ObjectRef& chest) {
  if (!chest || count <= 0) return;
  int32_t value = 0;
  if (static_cast<size_t>(opened_) < decided.size()) {
    value = decided[static_cast<size_t>(opened_)];
  } else if (decided.empty()) {
    value = DrawChest(lineBet, lanes, Random::Game());
  }  // past a decision's end: the game was decided to end here (empty)
  OnSelected(chest, value);
}

void BonusController::OnSelected(const ObjectRef& obj, int32_t bonus) {
  if (count < 0 || !armed_ || count == 0 || revealing_) return;
  if (Ref<Button> button = obj->GetComponent<Button>()) button->interactable = false;
  // Decided and stored at the tap; shown once stored.
  ++opened_;
  if (bonus >= 1) {
    if (onCredit) onCredit(bonus);
    totalBonus += bonus;
    count -= 1;
  } else {
    // -1 rather than 0, because Finish reads 0 as every chest having paid.
    count = -1;
  }
  if (count <= 0 && onEnded) onEnded();
  // Asked only after onCredit and onEnded have run, as what they stored is what it reports on.
  if (revealHeld && revealHeld()) {
    revealing_ = true;
    StartTask(RevealWhenSaved(obj, bonus));
    return;
  }
  Reveal(obj, bonus);
}

// The chest is taken by value, so the coroutine keeps its own reference across the frames it
// waits.
Task BonusController::RevealWhenSaved(ObjectRef chest, int32_t bonus) {
  while (revealHeld && revealHeld()) co_await NextFrame();
  revealing_ = false;
  if (chest) Reveal(chest, bonus);
}

void BonusController::Close() {
  if (!playing()) return;
  // count stays as it is; clearing armed_ is what makes OnSelected ignore further taps until
  // UpdateData.
  armed_ = false;
  if (onClosed) onClosed();
}

void BonusController::LateUpdate() {
  if (closeButton && closeButton->activeSelf() != playing()) closeButton->SetActive(playing());
}

void BonusController::Reveal(const ObjectRef& obj, int32_t bonus) {
  PlayClip(bonus >= 1);
  ShowOpened(obj, bonus);
  if (count <= 0) Finish();
}

void BonusController::ShowOpened(const ObjectRef& obj, int32_t bonus) {
  const ObjectRef view = obj->GetChild(1);
  if (ObjectRef valueView = view ? view->GetChild(0) : ObjectRef()) {
    if (Ref<Text> text = valueView->GetComponent<Text>()) text->text = std::to_string(bonus);
  }
  Show(obj->GetChild(0), false);
  Show(view, true);
  // The opened chest shows its coins and value, or that it is empty.
  if (view) {
    if (Ref<GifImage> gif = view->GetComponent<GifImage>()) {
      gif->gifPath = bonus >= 1 ? kHavePath : kEmptyPath;
      gif->Gif();
    }
  }
  Show(view ? view->GetChild(0) : ObjectRef(), bonus >= 1);
  Show(view ? view->GetChild(1) : ObjectRef(), bonus < 1);
}

void BonusController::Finish() {
  if (count == 0) {
    if (onShowWin) onShowWin(totalBonus);
    StartTask(DelayAction(kCloseDelay, [this] {
      // Cleared before onClosed, so a callback that starts a new game through UpdateData is not
      // disarmed afterwards.
      armed_ = false;
      if (onClosed) onClosed();
    }));
    return;
  }
  StartTask(DelayAction(kCloseDelay, [this] {
    if (onShowWin) onShowWin(totalBonus);
    armed_ = false;
    if (onClosed) onClosed();
  }));
}

void BonusController::PlayClip(bool credits) {
  // A list with a single clip is silent too; without a camera the sound plays at the origin.
  if (clipTreasure.size() < 2) return;
  const AudioClip& clip = clipTreasure[credits ? 0 : 1];
  if (!clip) return;
  Ref<Camera> camera = Camera::main();
  PlayClipAtPoint(clip, camera ? camera->transform().position() : glm::vec3(0.0f), 1.0f);
}

Task BonusController::DelayAction(float dTime, std::function<void()> callback) {
  return After(dTime, std::move(callback));
}

}  // namespace slots
