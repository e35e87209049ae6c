/*
 * Runs the information panel: Open and Close fire the animator's triggers, and ShowPage leaves one
 * page object active. Whether it is open is read from the animator, not kept here. Update
 * refreshes the credits when the line bet changes and turns swipes into Next or Previous.
 */
#include "paytable/paytable_pages.h"

#include <algorithm>

#include "base/format.h"
#include "platform/engine.h"

namespace slots {

void PaytablePages::Open(int page) {
  const bool was = isOpen();
  ShowPage(page);
  if (panel) panel->SetTrigger("Show");
  // Forgets the bet last shown, so the Update below refills the credits even at an unchanged bet.
  shownBet_ = -1;
  Update();
  if (!was && onOpened) onOpened();
}

void PaytablePages::Close() {
  if (!isOpen()) return;
  if (panel) panel->SetTrigger("Hide");
  dragging_ = false;
  if (onClosed) onClosed();
}

void PaytablePages::Next() { ShowPage((page_ + 1) % kPages); }

// Adding kPages - 1 avoids a negative remainder: page 0 goes to 3 % 4 = 3.
void PaytablePages::Previous() { ShowPage((page_ + kPages - 1) % kPages); }

void PaytablePages::ShowPage(int page) {
  page_ = std::clamp(page, 0, kPages - 1);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]) pages[i]->SetActive(static_cast<int>(i) == page_);
  }
  if (title)
    title->text = std::string(kTitles[page_]) + "   " + std::to_string(page_ + 1) + "/" + std::to_string(kPages);
}

void PaytablePages::Update() {
  if (!isOpen()) {
    dragging_ = false;
    return;
  }
  if (lineBet && table) {
    const double bet = lineBet();
    if (bet != shownBet_) {
      shownBet_ = bet;
      table->ShowCredits(bet);
      if (betCaption)
        betCaption->text =
            "A pay is the line bet times the figure by its count; in gold, the credits at your line bet of " +
            FormatNumber(bet);
    }
  }
  // A swipe: the pointer goes down on the panel and comes up far enough to the side.
  const bool down = Input::GetMouseButton(0);
  if (down && !dragging_) {
    // Asked while pressing, not at release.
    dragging_ = !hasInput || hasInput();
    dragFrom_ = Input::mousePosition();
  } else if (!down && dragging_) {
    dragging_ = false;
    const float dx = Input::mousePosition().x - dragFrom_.x;
    if (dx <= -kSwipePixels) Next();
    if (dx >= kSwipePixels) Previous();
  }
}

}  // namespace slots
