// SnapScroll: a scroll list whose items snap to a centre marker, the nearest one growing to
// full size while the others shrink.
//
// The list works on the content rectangle of the ScrollRect on its own object: every frame
// (once SpawnData has prepared it) it measures each item's distance to the centre marker
// along the scroll axis, selects the nearest item, scales the items, and, while the pointer
// is up, eases the content so the selected item comes to rest on the marker. The items are
// children of the content placed bttnDistance apart in display order (AddItem does that).
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/component.h"
#include "platform/widgets.h"

namespace slots {

enum class StyleList { Vertical = 0, Horizontal = 1 };

class SnapScroll : public ComponentOf<SnapScroll> {
 public:
  StyleList styleList = StyleList::Vertical;   // scroll direction
  int spacing = 50;                            // gap between items, layout pixels
  Ref<RectTransform> centerFrame;              // where the items snap to
  ObjectRef itemSpawn;                         // item template; its RectTransform's size gives the pitch
  std::vector<ObjectRef> lstObj;               // the items, in display order
  Ref<ScrollRect> RectPanel;                   // the scroll view on this object (set by SpawnData)
  Ref<RectTransform> ScrollPanel;              // the scroll view's content, which is moved
  std::vector<float> distance;                 // per item: distance to the marker along the axis
  bool isDragging = false;                     // kept for the scene; nothing reads it
  int bttnDistance = 0;                        // item pitch: spacing + item size along the axis
  int minButtonNum = 0;                        // index of the item nearest the marker
  bool isRunning = false;                      // kept for the scene; nothing reads it
  bool isEnable = false;                       // kept for the scene; nothing reads it
  int Selected = 0;                            // index of the item nearest the marker, for others
  bool enable = false;                         // the per-frame work runs only while set
  float minDistance = 0;                       // smallest distance of this frame
  glm::vec3 scale{0.0085f, 0.0085f, 0.0085f};  // base step of the item scaling

  // Prepares an empty list: destroys items 1.. of the old list (item 0 stays), sets the scroll
  // view's axis, takes its content as ScrollPanel, measures bttnDistance from itemSpawn and
  // switches the per-frame work on. countPawn is not used and no item is added.
  void SpawnData(int countPawn);

  // Our own addition, for scenes that fill the list: puts `item` under the content at its
  // place in display order (index × bttnDistance right of the first for Horizontal, below it
  // for Vertical, so the content position that centres it is the snapping target), and appends
  // it to lstObj with a distance slot. Call after SpawnData.
  void AddItem(ObjectRef item);

  // The snapping (see the top of the file). Stops for the frame at an item that is gone.
  void Update() override;

  // Our own addition: eases the list until item `index` rests on the marker (a click on a side
  // card, the arrow keys); a drag takes over again. An index out of range does nothing.
  void Bring(int index);

  // Grows the item at `index` (while its scale's x is at most 1) and shrinks the others (while
  // at least 0.85) by Lerp(scale, current scale, dt × 0.5) per frame.
  void ScaleUpAndScaleDown(int index);
  // Eases the content's anchored x (Horizontal) or y (Vertical) toward pos by dt × 5.
  void LerpToTargetPosition(int pos);

  bool Call(std::string_view operation, const Arg& arg) override;  // "SpawnData" (int)

 private:
  int bringing_ = -1;  // the item Bring asked for, until it rests on the marker
};

}  // namespace slots
