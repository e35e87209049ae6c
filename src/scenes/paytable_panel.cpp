/*
 * Lays out the hidden paytable panel, its four pages and the button that opens it. Each page
 * builder makes a grid, puts one row template in it, gives that row an item component holding its
 * image and text handles, and hands the row to the PayTable, which builds the real rows from it.
 * The panel therefore has to be built before the table's Awake runs. PaytablePages then receives
 * the pages, along with callbacks that read the machine's bet and tell it when the screen opens
 * and closes.
 */
#include "scenes/paytable_panel.h"

#include <algorithm>

#include "paytable/pay_items.h"
#include "scenes/ui_builder.h"

namespace slots {

namespace {

using ui::AddImage;
using ui::AddText;
using ui::MakeUi;

// Centred at 400, 240 in the 800 by 480 layout, this leaves 40 pixels free at the left and right
// and 20 above and below.
constexpr glm::vec2 kPanelSize{720.0f, 440.0f};
constexpr Color kGold = Color32(255, 214, 90);
constexpr Color kSoft = Color32(230, 224, 255);

Ref<Button> MakeButton(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size,
                       std::string_view picture, std::function<void()> onClick) {
  ObjectRef o = MakeUi(name, std::move(parent), pos, size);
  AddImage(o, picture, true);
  Ref<Button> b = o->AddComponent<Button>();
  b->onClick.AddListener(std::move(onClick));
  return b;
}

// Pages share one place and size, so they start inactive and PaytablePages::ShowPage chooses the
// one to show.
ObjectRef MakePage(const std::string& name, ObjectRef panel) {
  ObjectRef page = MakeUi(name, std::move(panel), {0, -10}, {680, 340});
  page->SetActive(false);
  return page;
}

// Returns the grid, not its object; a caller reaches the container through object() to hang the
// row template in it.
Ref<GridLayout> MakeRows(ObjectRef page, glm::vec2 pos, int columns, glm::vec2 cell, glm::vec2 spacing) {
  ObjectRef rows = MakeUi("Rows", std::move(page), pos, {680, 320});
  Ref<GridLayout> grid = rows->AddComponent<GridLayout>();
  grid->columns = columns;
  grid->cell = cell;
  grid->spacing = spacing;
  return grid;
}

// A row's dim backing, so the rows read as a table.
ObjectRef MakeRowTemplate(const std::string& name, ObjectRef rows, glm::vec2 size) {
  // The size has to match the cell given to MakeRows, because the row's parts are placed from its
  // centre. The callers pass the same numbers to both.
  ObjectRef row = MakeUi(name, std::move(rows), {0, 0}, size);
  Ref<Image> back = AddImage(row, {});
  back->color = Color32(20, 12, 40, 150);
  return row;
}

void BuildPays(ObjectRef page, PayTable& table) {
  ObjectRef caption = MakeUi("BetCaption", page, {0, 158}, {680, 18});
  AddText(caption, "", 12, kSoft);
  // Up to ten symbols in two columns, the figures large enough to read at a glance. Five rows
  // (nine or ten symbols that pay) take the page from the caption down to the page buttons,
  // in a size smaller; up to four keep their room.
  const auto paying = std::count_if(table.settingPays.begin(), table.settingPays.end(), [](const SettingPay& s) {
    // A symbol counts when at least one of its pays is 1 or more; one whose pays are all zero adds
    // nothing to the row count.
    return std::any_of(s.tylePay.begin(), s.tylePay.end(), [](int32_t pay) { return pay >= 1; });
  });
  // Halves the count, rounding up, for two columns: 8 symbols give (8 + 1) / 2 = 4 rows, 9 give 5.
  // Five rows of the smaller size need 5 * 59 + 4 * 2 = 303 pixels of the container's 320; at the
  // larger size they would need 5 * 64 + 4 * 3 = 332.
  const bool fiveRows = (paying + 1) / 2 > 4;
  const float height = fiveRows ? 59 : 64, below = fiveRows ? -7 : -8;
  const int fontSize = fiveRows ? 13 : 14;
  Ref<GridLayout> rows = MakeRows(page, {0, fiveRows ? -6.0f : -18.0f}, 2, {326, height}, {12, fiveRows ? 2.0f : 3.0f});
  ObjectRef row = MakeRowTemplate("PayRow", rows->object(), {326, height});
  Ref<ItemPay> item = row->AddComponent<ItemPay>();
  item->sprite = AddImage(MakeUi("Symbol", row, {-130, 0}, {height - 6, height - 6}), {});
  item->sprite->preserveAspect = true;
  // Each text ends in a line break, which counts as a line when centred: half a line lower.
  item->label = AddText(MakeUi("Counts", row, {-76, below}, {30, height}), "", fontSize, colors::white,
                        TextAlignment::MiddleRight);
  // Measured from the row's centre, the counts run from -91 to -61, the times from -56 to 4 and
  // the credits from 9 to 159. The row ends at 163, so a wider column has to take its room from a
  // neighbour.
  item->value =
      AddText(MakeUi("Times", row, {-26, below}, {60, height}), "", fontSize, kSoft, TextAlignment::MiddleRight);
  item->credits =
      AddText(MakeUi("Credits", row, {84, below}, {150, height}), "", fontSize, kGold, TextAlignment::MiddleRight);
  table.itemPay = row;
}

void BuildRules(ObjectRef page, PayTable& table) {
  // Three rules take 3 * 104 + 2 * 8 = 328 pixels of the page's 340, so a fourth would run off the
  // page.
  Ref<GridLayout> rows = MakeRows(page, {0, 0}, 1, {680, 104}, {0, 8});
  ObjectRef row = MakeRowTemplate("RuleRow", rows->object(), {680, 104});
  Ref<ItemRule> item = row->AddComponent<ItemRule>();
  item->sprite = AddImage(MakeUi("Picture", row, {-250, 0}, {160, 100}), {});
  item->sprite->preserveAspect = true;
  item->description =
      AddText(MakeUi("Text", row, {90, 0}, {480, 100}), "", 13, colors::white, TextAlignment::MiddleLeft);
  table.itemRule = row;
}

void BuildFeatures(ObjectRef page, PayTable& table) {
  // Three rows and two gaps fill the container exactly: 3 * 100 + 2 * 10 = 320.
  Ref<GridLayout> rows = MakeRows(page, {0, 0}, 1, {680, 100}, {0, 10});
  ObjectRef row = MakeRowTemplate("FeatureRow", rows->object(), {680, 100});
  Ref<ItemBonus> item = row->AddComponent<ItemBonus>();
  item->sprite = AddImage(MakeUi("Symbol", row, {-280, 0}, {84, 84}), {});
  item->sprite->preserveAspect = true;
  item->description =
      AddText(MakeUi("Text", row, {50, 0}, {540, 96}), "", 14, colors::white, TextAlignment::MiddleLeft);
  table.itemBonus = row;
}

void BuildLines(ObjectRef page, PayTable& table) {
  // Three columns take 3 * 200 + 2 * 20 = 640 of the 680 pixels and three rows fill the 320, which
  // gives room for nine lines.
  Ref<GridLayout> rows = MakeRows(page, {0, 0}, 3, {200, 100}, {20, 10});
  ObjectRef row = MakeRowTemplate("LineRow", rows->object(), {200, 100});
  Ref<ItemLine> item = row->AddComponent<ItemLine>();
  item->number = AddText(MakeUi("Number", row, {0, 38}, {180, 18}), "", 12, kGold);
  ObjectRef dots = MakeUi("Dots", row, {0, -10}, {120, 68});
  Ref<GridLayout> grid = dots->AddComponent<GridLayout>();
  // Five dots across take 5 * 18 + 4 * 6 = 114 of the 120 pixels, and three rows take 66 of 68. A
  // taller pattern needs a bigger box or smaller dots.
  grid->columns = 5;
  grid->cell = {18, 18};
  grid->spacing = {6, 6};
  grid->fromBottom = true;  // as on the reels: row 0 is the lowest
  ObjectRef dot = MakeUi("Dot", dots, {0, 0}, {18, 18});
  AddImage(dot, "ui/dot.png");
  item->pointLine = dot;
  table.itemLine = row;
}

}  // namespace

Ref<PaytablePages> BuildPaytablePanel(ObjectRef canvas, ObjectRef mainGame, const Ref<SlotMachine>& machine,
                                      PayTable& table) {
  ObjectRef panel = MakeUi("Paytable", std::move(canvas), {400, 240}, kPanelSize);
  AddImage(panel, "ui/paytable_panel.png", true)->modal = true;  // nothing behind or beside it is pressed
  Ref<Animator> animator = ui::AddAnimator(panel, true);
  Ref<PaytablePages> pages = panel->AddComponent<PaytablePages>();
  pages->panel = animator;
  // shared_from_this needs an object that a shared_ptr already owns and throws std::bad_weak_ptr
  // otherwise, so the table cannot be a plain local object.
  pages->table = Ref<PayTable>(std::static_pointer_cast<PayTable>(table.shared_from_this()));
  pages->title = AddText(MakeUi("Title", panel, {0, 192}, {400, 32}), "", 22, kGold);

  ObjectRef pays = MakePage("PaysPage", panel);
  ObjectRef rules = MakePage("RulesPage", panel);
  ObjectRef features = MakePage("FeaturesPage", panel);
  ObjectRef lines = MakePage("LinesPage", panel);
  BuildPays(pays, table);
  // BuildPays makes the caption, so this lookup has to follow it and use the same name.
  pages->betCaption = pays->Find("BetCaption")->GetComponent<Text>();
  BuildRules(rules, table);
  BuildFeatures(features, table);
  BuildLines(lines, table);
  // The order fixes the page numbers: 0 pays, 1 rules, 2 features, 3 lines. The list has to be
  // filled before ShowPage picks from it.
  pages->pages = {pays, rules, features, lines};
  pages->ShowPage(0);

  // Inside the panel's corner, well clear of the machine's power button behind it.
  MakeButton("Close", panel, {316, 178}, {40, 40}, "ui/btn_close.png", [pages] {
    if (pages) pages->Close();
  });
  MakeButton("Previous", panel, {-320, -192}, {44, 44}, "ui/btn_prev.png", [pages] {
    if (pages) pages->Previous();
  });
  MakeButton("Next", panel, {320, -192}, {44, 44}, "ui/btn_next.png", [pages] {
    if (pages) pages->Next();
  });

  // Reads the bet at the time of the call, so a bet changed after the panel was built is still
  // seen; with no machine it is 0.
  pages->lineBet = [machine] { return machine ? machine->bet : 0.0; };
  pages->onOpened = [machine] {
    if (machine) machine->ShowPaytable(true);
  };
  pages->onClosed = [machine] {
    if (machine) machine->ShowPaytable(false);
  };
  // Left margin, under HISTORY and SETTINGS.
  MakeButton("Info", std::move(mainGame), ui::margins::kInfo, ui::margins::kSideStripButtonSize, "ui/btn_info.png",
             [pages] {
               // INFO opens at the pays, whichever page was shown last.
               if (pages) pages->Open(0);
             });
  return pages;
}

}  // namespace slots
