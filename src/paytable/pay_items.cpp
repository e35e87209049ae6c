/*
 * Fills the rows of the information pages from the running scene's PayTable and places the
 * children of a grid. Each UpdateData looks its entry up by index and returns with the widgets
 * untouched when there is no table or no such entry; empty widget references are skipped. ItemPay
 * also keeps its index, so that ShowCredits can reread the same symbol whenever the line bet
 * changes. GridLayout stands apart from the table: it remembers its last arrangement and does the
 * placing work only when the shown children or the grid's settings differ from it.
 */
#include "paytable/pay_items.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "paytable/pay_table.h"

namespace slots {

namespace {

const PayTable* Table() { return PayTable::Instance.get(); }

// Gives null for an index outside the list, so callers have one pointer to test. The pointer leads
// into the table's own vector and holds only while that vector is unchanged.
template <class List>
const typename List::value_type* Entry(const List& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// --- ItemPay ----------------------------------------------------------------------------------

void ItemPay::UpdateData(int32_t index) {
  const PayTable* table = Table();
  const SettingPay* s = table ? Entry(table->settingPays, index) : nullptr;
  if (!s) return;
  // Set only once the entry is found, so a bad index leaves the row tied to the symbol it already
  // shows.
  index_ = index;
  if (sprite) sprite->sprite = s->sprite;
  std::string labels;
  std::string values;
  for (size_t k = 0; k < s->tylePay.size(); ++k) {
    // Skipping here keeps both texts line for line: pays {0, 0, 5, 20, 100} give "3:", "4:", "5:"
    // beside 5, 20, 100.
    if (s->tylePay[k] < 1) continue;
    labels += std::to_string(k + 1) + ":\n";
    values += std::to_string(s->tylePay[k]) + "\n";
  }
  if (label) label->text = labels;
  if (value) value->text = values;
}

// Uses the same "at least 1" test as UpdateData, so the credits line up with the multipliers: 20
// at a line bet of 5 reads 100. A row not yet filled has index -1, finds no entry and gets an
// empty text.
void ItemPay::ShowCredits(double lineBet) {
  if (!credits) return;
  const PayTable* table = Table();
  const SettingPay* s = table ? Entry(table->settingPays, index_) : nullptr;
  std::string text;
  if (s) {
    for (int32_t pay : s->tylePay) {
      if (pay >= 1) text += FormatNumber(static_cast<double>(pay) * lineBet) + "\n";
    }
  }
  credits->text = text;
}

void ItemPay::OnEnable() {
  // A missing widget counts as empty. The texts must be in place before the row is enabled, which
  // is why Build fills a copy before its SetActive(true).
  const bool empty = (!label || label->text.empty()) && (!value || value->text.empty());
  if (empty) gameObject().SetActive(false);
}

// --- ItemRule, ItemBonus ------------------------------------------------------------------------

void ItemRule::UpdateData(int32_t index) {
  const PayTable* table = Table();
  const SettingRule* r = table ? Entry(table->settingRules, index) : nullptr;
  if (!r) return;
  if (sprite) sprite->sprite = r->sprite;
  if (description) description->text = r->description;
}

void ItemBonus::UpdateData(int32_t index) {
  const PayTable* table = Table();
  const SettingBonus* b = table ? Entry(table->settingBonus, index) : nullptr;
  if (!b) return;
  const auto& pays = table->settingPays;
  const auto symbol =
      std::find_if(pays.begin(), pays.end(), [b](const SettingPay& p) { return p.tyleStyle == b->tyleStyle; });
  if (sprite && symbol != pays.end()) sprite->sprite = symbol->sprite;
  if (description) description->text = b->description;
}

// --- ItemLine -------------------------------------------------------------------------------------

void ItemLine::UpdateData(int32_t line) {
  if (!pointLine || line < 0 || line >= kPaylineCount) return;
  const ObjectRef parent = pointLine->parent();
  for (int32_t row = 0; row < kRowCount; ++row) {
    for (int32_t column = 0; column < kReelCount; ++column) {
      const ObjectRef dot = Instantiate(pointLine, parent, false);
      dot->SetName("Dot" + std::to_string(row) + std::to_string(column));
      dot->SetActive(true);
      if (const Ref<Image> image = dot->GetComponent<Image>()) {
        // The payline table holds, for each column, the row crossed there: a 1 in column 2 lights
        // "Dot12" (row 1, column 2) and leaves the other dots of that column dim.
        image->color = PayData::line[line][column] == row ? colorEnable : colorDisable;
      }
    }
  }
  // Hidden last, since it is the source of the copies; once inactive it takes no place in a grid.
  pointLine->SetActive(false);
  if (number) number->text = "LINE " + std::to_string(line + 1);
}

// --- GridLayout -------------------------------------------------------------------------------------

void GridLayout::Arrange() {
  // Runs every frame, mostly with nothing to do: the children shown are compared with the
  // last arrangement's, and the places are set only when they (or the grid) changed.
  // The walk makes no handles: a child at the address of one arranged is that one, as the
  // arranged references keep a destroyed child's memory from being reused.
  shownNow_.clear();
  const GameObject& grid = gameObject();
  for (size_t i = 0, n = grid.childCount(); i < n; ++i) {
    GameObject* c = grid.ChildAt(i);
    if (c && c->activeSelf() && !c->IsDestroyPending()) shownNow_.push_back(c);
  }
  const glm::vec4 shape(static_cast<float>(columns), cell.x + spacing.x * 1024.0f, cell.y + spacing.y * 1024.0f,
                        fromBottom ? 1.0f : 0.0f);
  const bool same = shownNow_.size() == arranged_.size() &&
                    std::equal(shownNow_.begin(), shownNow_.end(), arranged_.begin(),
                               [](const GameObject* now, const ObjectRef& then) { return then.get() == now; });
  // A child moved by other code therefore stays where it was put until the shown set or the
  // settings change.
  if (same && shape == arrangedShape_) return;
  shown_.clear();
  for (GameObject* c : shownNow_) shown_.push_back(c->ref());
  arranged_ = shown_;
  arrangedShape_ = shape;
  if (shown_.empty()) return;
  const int cols = std::max(1, columns);
  // A single short row is centred on its real width: 3 children in 5 columns count as 3 wide.
  const int perRow = std::min(cols, static_cast<int>(shown_.size()));
  // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(shown_.size()) + cols - 1) / cols;
  const glm::vec2 step = cell + spacing;
  const float width = static_cast<float>(perRow) * cell.x + static_cast<float>(perRow - 1) * spacing.x;
  const float height = static_cast<float>(rows) * cell.y + static_cast<float>(rows - 1) * spacing.y;
  for (size_t i = 0; i < shown_.size(); ++i) {
    const int c = static_cast<int>(i) % cols;
    const int r = static_cast<int>(i) / cols;
    Transform& t = shown_[i]->transform();
    const glm::vec3 p = t.localPosition();
    // Three cells of 100 with spacing 10 are 320 wide, so the centres fall at -110, 0 and 110.
    const float x = -width * 0.5f + cell.x * 0.5f + static_cast<float>(c) * step.x;
    const float fromTop = height * 0.5f - cell.y * 0.5f - static_cast<float>(r) * step.y;
    const float y = fromBottom ? -fromTop : fromTop;
    if (p.x != x || p.y != y) t.SetLocalPosition({x, y, p.z});
  }
}

}  // namespace slots
