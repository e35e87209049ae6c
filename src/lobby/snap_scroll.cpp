/*
 * Runs a snapping list in stages: SpawnData measures the pitch and sets enable, AddItem places
 * items at multiples of that pitch, and Update then works on them. The pitch ties the parts
 * together, since Update turns the chosen index back into a content offset by multiplying with the
 * same bttnDistance. Bring only records a wish in bringing_, which Update honours until the item
 * arrives or a press clears it.
 */
#include "lobby/snap_scroll.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace slots {
namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
glm::vec3 Lerp(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

}  // namespace

void SnapScroll::SpawnData(int /*countPawn*/) {
  enable = false;
  if (lstObj.size() >= 2) {
    for (size_t i = 1; i < lstObj.size(); ++i)
      if (lstObj[i]) Destroy(lstObj[i]);
  }
  RectPanel = gameObject().GetComponent<ScrollRect>();
  if (RectPanel) {
    RectPanel->vertical = styleList == StyleList::Vertical;
    RectPanel->horizontal = styleList == StyleList::Horizontal;
    ScrollPanel = RectPanel->content;
  }
  lstObj.clear();
  isEnable = false;
  distance.assign(lstObj.size(), 0.0f);
  float size = 0;
  if (itemSpawn) {
    if (Ref<RectTransform> rt = itemSpawn->GetComponent<RectTransform>())
      size = styleList == StyleList::Vertical ? rt->height() : rt->width();
  }
  bttnDistance = spacing + static_cast<int>(size);  // the size truncated toward zero
  enable = true;
}

void SnapScroll::AddItem(ObjectRef item) {
  if (!item) return;
  if (ScrollPanel) item->SetParent(ScrollPanel->object(), false);
  // With a pitch of 250 the third item (two already listed) goes to 500. Update centres index 2
  // with the same 500, negated for Horizontal because the content must move left as the index
  // grows.
  const float offset = static_cast<float>(bttnDistance) * static_cast<float>(lstObj.size());
  glm::vec3 p = item->transform().localPosition();
  if (styleList == StyleList::Horizontal)
    p.x = offset;
  else
    p.y = -offset;
  item->transform().SetLocalPosition(p);
  lstObj.push_back(item);
  distance.resize(lstObj.size(), 0.0f);
}

void SnapScroll::Update() {
  if (!enable) return;
  if (distance.size() != lstObj.size()) distance.resize(lstObj.size(), 0.0f);
  glm::vec3 centre = centerFrame ? centerFrame->transform().position() : glm::vec3(0.0f);
  for (size_t i = 0; i < lstObj.size(); ++i) {
    if (!lstObj[i]) return;
    glm::vec3 p = lstObj[i]->transform().position();
    distance[i] = styleList == StyleList::Vertical ? std::fabs(centre.y - p.y) : std::fabs(centre.x - p.x);
  }
  minDistance = distance.empty() ? 0.0f : *std::min_element(distance.begin(), distance.end());
  // Items tied at the smallest distance are each messaged and scaled, and the last of them keeps
  // Selected. The exact comparison holds because minDistance is copied out of this same vector.
  for (size_t i = 0; i < distance.size(); ++i) {
    if (distance[i] != minDistance) continue;
    minButtonNum = static_cast<int>(i);
    Selected = static_cast<int>(i);
    lstObj[i]->SendMessage("Selected", Arg(0));
    ScaleUpAndScaleDown(static_cast<int>(i));
  }
  if (Input::GetMouseButton(0) || Input::touchCount() > 0) {
    bringing_ = -1;
    return;
  }
  int wanted = minButtonNum;
  if (bringing_ >= 0 && static_cast<size_t>(bringing_) < distance.size()) {
    wanted = bringing_;
    if (distance[static_cast<size_t>(bringing_)] < 0.01f) bringing_ = -1;  // at rest on the marker
  }
  const int target = bttnDistance * wanted;
  LerpToTargetPosition(styleList == StyleList::Vertical ? target : -target);
}

void SnapScroll::Bring(int index) {
  if (index < 0 || static_cast<size_t>(index) >= lstObj.size()) return;
  bringing_ = index;
}

void SnapScroll::ScaleUpAndScaleDown(int index) {
  const float t = Time::deltaTime() * 0.5f;
  for (size_t i = 0; i < lstObj.size(); ++i) {
    if (!lstObj[i]) continue;
    Transform& tf = lstObj[i]->transform();
    glm::vec3 s = tf.localScale();
    if (static_cast<int>(i) == index) {
      // At scale 0.9 and t 0.01 the step is 0.0085 + 0.8915 × 0.01, about 0.0174. The bound is
      // tested before the step, so the size can end one step past 1.
      if (s.x <= 1.0f) tf.SetLocalScale(s + Lerp(scale, s, t));
    } else if (s.x >= 0.85f) {
      tf.SetLocalScale(s - Lerp(scale, s, t));
    }
  }
}

void SnapScroll::LerpToTargetPosition(int pos) {
  if (!ScrollPanel) return;
  // Lerp clamps t to 1, so a frame of 0.2 s or longer lands on the target instead of overshooting
  // it.
  const float t = Time::deltaTime() * 5.0f;
  glm::vec2 p = ScrollPanel->anchoredPosition();
  if (styleList == StyleList::Vertical)
    p.y = Lerp(p.y, static_cast<float>(pos), t);
  else
    p.x = Lerp(p.x, static_cast<float>(pos), t);
  ScrollPanel->SetAnchoredPosition(p);
}

bool SnapScroll::Call(std::string_view operation, const Arg& arg) {
  if (operation != "SpawnData") return false;
  SpawnData(arg.i);
  return true;
}

}  // namespace slots
