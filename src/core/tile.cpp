#include "core/tile.h"

#include <cassert>
#include <utility>

#include "core/slot_machine.h"
#include "effects/gif_image.h"
#include "paytable/pay_table.h"
#include "platform/tween.h"

namespace slots {

void Tile::Awake() {
  tf = &transform();
  ObjectRef shape = gameObject().Find("Shape");
  choideRenderer = gameObject().Find("Choice");
  assert(shape && choideRenderer && "Tile: the cell needs the children \"Shape\" and \"Choice\"");
  if (shape) {
    shapeRenderer = shape->GetComponent<SpriteRenderer>();
    shapeScale_ = shape->transform().localScale();
  }
  assert(shapeRenderer && "Tile: \"Shape\" needs a SpriteRenderer");
  UnSetChoice();
}

void Tile::SetTileType(int32_t type) {
  if (type < 0) return;
  assert(slotMachine && slotMachine->payTable && "Tile: no machine or pay table");
  const auto& pays = slotMachine->payTable->settingPays;
  assert(static_cast<size_t>(type) < pays.size() && "Tile: symbol index beyond the table");
  _type = type;
  const SettingPay& s = pays[static_cast<size_t>(type)];
  if (shapeRenderer) shapeRenderer->sprite = s.sprite;
  if (!choideRenderer) return;
  if (auto gif = choideRenderer->GetComponent<GifImage>()) gif->gifPath = s.gifPath;
  // The previous symbol's effect goes; the new one's sits at the marker's centre.
  for (const ObjectRef& child : choideRenderer->children()) Destroy(child);
  if (s.fxSquare) {
    ObjectRef fx = Instantiate(s.fxSquare, choideRenderer, false);
    fx->transform().SetLocalPosition(glm::vec3(0.0f));
  }
  // A wild's marker draws above its neighbours.
  if (auto marker = choideRenderer->GetComponent<SpriteRenderer>()) {
    marker->sortingOrder = (type == slotMachine->wildIndex) ? 1 : 0;
  }
}

void Tile::SetChoice() {
  if (choideRenderer) choideRenderer->SetActive(true);
  if (shapeRenderer) shapeRenderer->gameObject().SetActive(false);
}

void Tile::UnSetChoice() {
  if (choideRenderer) choideRenderer->SetActive(false);
  if (shapeRenderer) shapeRenderer->gameObject().SetActive(true);
}

void Tile::ShowChoice(float t) {
  SetChoice();
  StopTask(unsetchoise);
  unsetchoise = StartTask(DelayAction(t, [this] { UnSetChoice(); }));
  if (shapeRenderer) shapeRenderer->transform().SetLocalScale(shapeScale_);
  if (onWildShown && slotMachine && _type == slotMachine->wildIndex) onWildShown();
}

void Tile::MoveTo(int32_t seq) {
  StopMoving();
  tf->SetLocalPosition(glm::vec3(0.0f, 0.0f, height * static_cast<float>(seq)));
}

void Tile::MoveBehind(const Tile& ahead) {
  StopMoving();
  tf->SetLocalPosition(ahead.tf->localPosition() + glm::vec3(0.0f, 0.0f, height));
}

void Tile::StopMoving() {
  move_.Kill();
  landing_.Kill();
}

void Tile::TweenMoveTo(int32_t seq, bool isLinear) {
  const glm::vec3 p = tf->localPosition();
  const glm::vec3 q(0.0f, 0.0f, height * static_cast<float>(seq));
  if (isLinear) {
    TweenMove(*tf, p, q);
  } else {
    TweenMove2Back(*tf, p, glm::vec3(0.0f, 0.0f, (static_cast<float>(seq) - 0.4f) * height), q);
  }
}

// Each move starts where the cell is, and the newest one governs. The move it takes over from
// is stopped rather than left to run under it: a tween reads its start in its first pass,
// after the older ones on the same cell have moved it, so a cell's start would depend on
// what it was doing before, and cells that must stay a pitch apart would drift.
void Tile::TweenMove(Transform& tr, glm::vec3 pos1, glm::vec3 pos2) {
  ObjectRef target = tr.gameObject().ref();
  if (&tr == tf) StopMoving();
  tr.SetLocalPosition(pos1);
  tween::Tween move = tween::MoveLocal(std::move(target), pos2, 0.1f).SetEase(Ease::Linear);
  if (&tr == tf) move_ = move;
}

void Tile::TweenMove2Back(Transform& tr, glm::vec3 pos1, glm::vec3 pos2, glm::vec3 pos3) {
  ObjectRef target = tr.gameObject().ref();
  if (&tr == tf) StopMoving();
  tr.SetLocalPosition(pos1);
  tween::Sequence landing = tween::NewSequence(target)
                                .Append(tween::MoveLocal(target, pos2, 0.1f).SetEase(Ease::Linear))
                                .Append(tween::MoveLocal(target, pos3, 0.1f).SetEase(Ease::Linear));
  if (&tr == tf) landing_ = landing;
}

Task Tile::DelayAction(float dTime, std::function<void()> callback) { return After(dTime, std::move(callback)); }

}  // namespace slots
