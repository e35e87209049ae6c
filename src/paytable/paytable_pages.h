// PaytablePages: the machine's information screen, four pages in one panel: pays, rules,
// features, lines. The player pages with the arrow buttons, the arrow keys (routed here by
// whoever owns the keys) or a swipe across the panel, and closes it with its close button
// (or Escape, routed the same way). Paging wraps around.
//
// While it is open the pays show in credits at the line bet `lineBet` gives, refreshed
// whenever that changes. `onOpened` and `onClosed` tell the machine, which holds automatic
// play meanwhile. The scene builder fills every field; all may be empty.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "paytable/pay_table.h"
#include "platform/animation.h"
#include "platform/component.h"
#include "platform/widgets.h"

namespace slots {

class PaytablePages : public ComponentOf<PaytablePages> {
 public:
  static constexpr int kPages = 4;
  static constexpr float kSwipePixels = 80.0f;  // layout pixels across before a drag pages
  static constexpr const char* kTitles[kPages] = {"PAYS", "RULES", "FEATURES", "PAYLINES"};

  Ref<Animator> panel;
  std::vector<ObjectRef> pages;  // in page order; the one on show is active
  Ref<Text> title;               // "PAYS  1/4"
  Ref<Text> betCaption;          // says which line bet the credits are at
  Ref<PayTable> table;
  std::function<double()> lineBet;  // credits per line now
  std::function<bool()> hasInput;   // the panel is the screen on top (swipes count)
  std::function<void()> onOpened;
  std::function<void()> onClosed;

  // page: 0 pays, 1 rules, 2 features, 3 lines; out-of-range pages are clamped.
  void Open(int page = 0);
  void Close();
  void Next();
  void Previous();
  void ShowPage(int page);
  int page() const { return page_; }
  bool isOpen() const { return panel && panel->isShown(); }

  void Update() override;  // credits at the bet, swipes

 private:
  int page_ = 0;
  double shownBet_ = -1;
  bool dragging_ = false;
  glm::vec2 dragFrom_{0.0f};
};

}  // namespace slots
