// The row views of the information pages, filled by PayTable's Create… operations from the
// running scene's PayTable (PayTable::Instance). Each view's fields point at widgets inside
// its own row; a copy of a row template has them pointed at the copy's widgets before it is
// filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/widgets.h"

namespace slots {

// One symbol: its picture, the counts that pay ("3:\n4:\n5:\n") and the multiplier of each
// ("5\n20\n100\n"), and beside them what each pays in credits at the line bet on show.
class ItemPay : public ComponentOf<ItemPay> {
 public:
  Ref<Image> sprite;
  Ref<Text> label;
  Ref<Text> value;
  Ref<Text> credits;  // may be empty

  void UpdateData(int32_t index);
  // One line per paying count, as `value` has them: the multiplier × lineBet in "#,##0".
  void ShowCredits(double lineBet);
  // A symbol that pays nothing leaves no row: it hides itself whenever it is enabled.
  void OnEnable() override;

 private:
  int32_t index_ = -1;
};

// One rule page: picture and text.
class ItemRule : public ComponentOf<ItemRule> {
 public:
  Ref<Image> sprite;
  Ref<Text> description;

  void UpdateData(int32_t index);
};

// One feature: the picture of the first symbol with the feature's role (the template's own
// picture stays when no symbol has it) and the feature's text.
class ItemBonus : public ComponentOf<ItemBonus> {
 public:
  Ref<Image> sprite;
  Ref<Text> description;

  void UpdateData(int32_t index);
};

// One payline as 15 dots, row by row (row 0 on top), each lit when the payline crosses that
// row in that column. `pointLine` is the dot template; its parent lays the dots out.
class ItemLine : public ComponentOf<ItemLine> {
 public:
  ObjectRef pointLine;  // carries an Image
  Ref<Text> number;     // "LINE 1" ..; may be empty
  Color colorEnable = Color32(255, 214, 64);
  Color colorDisable = Color32(70, 60, 90, 200);

  void UpdateData(int32_t line);
};

// Lays its active children out as a grid in child order, row by row from the top left (from the
// bottom left when `fromBottom`: the reels show their row 0 lowest), centred
// on its own rectangle's pivot: `columns` to a row, each `cell` layout pixels with `spacing`
// between. Inactive children take no place (a hidden pay row leaves no gap). Runs after every
// frame's work while active, and on Arrange.
class GridLayout : public ComponentOf<GridLayout> {
 public:
  int columns = 1;
  glm::vec2 cell{100.0f, 100.0f};
  glm::vec2 spacing{0.0f};
  bool fromBottom = false;

  void Arrange();
  void LateUpdate() override { Arrange(); }

 private:
  // This frame's shown children, and the last arranged: references, compared by owner, so a
  // new child made where a destroyed one lived is not taken for it.
  std::vector<ObjectRef> shown_, arranged_;
  std::vector<GameObject*> shownNow_;
  glm::vec4 arrangedShape_{-1.0f};
};

}  // namespace slots
