// Tile: one reel cell. It shows one symbol of the machine's table on its child "Shape" and
// carries a choice marker, its child "Choice" (a sprite renderer and a GifImage playing the
// symbol's frames), that lights up while the cell takes part in a win or a feature.
//
// Cells live in slots 0..6 of their column (`Line`); slot k is the local position
// (0, 0, k × height) of the column. The machine's arena sets `slotMachine` and `height`.
#pragma once

#include <cstdint>
#include <functional>

#include <glm/vec3.hpp>

#include "platform/component.h"
#include "platform/task.h"
#include "platform/tween.h"
#include "platform/widgets.h"

namespace slots {

class SlotMachine;

class Tile : public ComponentOf<Tile> {
 public:
  Ref<SlotMachine> slotMachine;       // set by the arena
  float height = 1.0f;                // cell pitch, world units
  int32_t _type = 0;                  // symbol index shown
  Transform* tf = nullptr;            // this object's own transform (cached in Awake)
  Ref<SpriteRenderer> shapeRenderer;  // renderer of the child "Shape"
  ObjectRef choideRenderer;           // the child "Choice" (the marker)
  TaskHandle unsetchoise;             // pending marker-off task

  // Caches tf and the two children, then switches the marker off. A template without the
  // children "Shape" (with a SpriteRenderer) and "Choice" is a programmer error (asserts).
  void Awake() override;

  // Shows symbol `type` (ignored when negative): its picture, its marker frames and effect,
  // and a marker drawn above the neighbours for the wild. type must index the table.
  void SetTileType(int32_t type);
  int32_t GetTileType() const { return _type; }
  void SetChoice();    // marker on, symbol off
  void UnSetChoice();  // marker off, symbol on
  // Lights the marker for t seconds from now (a later call extends or shortens it), and puts
  // the symbol back to the size it was built with.
  void ShowChoice(float t);
  // Places the cell at once in slot seq (a move still running is stopped, or it would pull the
  // cell back on its next frame).
  void MoveTo(int32_t seq);
  // Places the cell at once one pitch beyond `ahead`, wherever that cell is now: a column that
  // rolls lags behind its slots, and a recycled cell put at a fixed slot would land on its
  // neighbour.
  void MoveBehind(const Tile& ahead);
  // Moves to slot seq from wherever the cell is: 0.1 s linear (isLinear), or a landing that
  // overshoots by 0.4 pitch towards slot 0 and settles back (0.1 s + 0.1 s). The move it
  // takes over from is stopped, so the new one starts exactly where the cell is now.
  void TweenMoveTo(int32_t seq, bool isLinear);
  void TweenMove(Transform& tr, glm::vec3 pos1, glm::vec3 pos2);
  void TweenMove2Back(Transform& tr, glm::vec3 pos1, glm::vec3 pos2, glm::vec3 pos3);
  Task DelayAction(float dTime, std::function<void()> callback);

  // Runs when ShowChoice lights this cell while it shows the wild (the wild-show celebration);
  // the arena fills it in; may be empty.
  std::function<void()> onWildShown;

 private:
  // The "Shape" object's local scale as built: the scene sizes the symbol with it, so the
  // marker's reset of the symbol's size goes back to it rather than to unit scale.
  glm::vec3 shapeScale_{1.0f};
  // The cell's own move or landing, if one is running.
  tween::Tween move_;
  tween::Sequence landing_;
  void StopMoving();
};

}  // namespace slots
