/*
 * Small helpers from which the scene code assembles its UI: MakeUi creates the object, and the Add
 * functions put one component on it and return it for further setup.
 */
#include "scenes/ui_builder.h"

#include "platform/resources.h"

namespace slots::ui {

// The position is local to the parent, with depth 0, no rotation and scale 1.
ObjectRef MakeUi(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size) {
  ObjectRef o = GameObject::Create(name, std::move(parent));
  Transform& tf = o->transform();
  tf.SetLocalPosition(glm::vec3(pos, 0.0f));
  tf.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  tf.SetLocalScale(glm::vec3(1.0f));
  o->AddComponent<RectTransform>()->SetSizeDelta(size);
  return o;
}

Ref<Image> AddImage(const ObjectRef& object, std::string_view sprite, bool raycast) {
  Ref<Image> image = object->AddComponent<Image>();
  // An empty name loads nothing and leaves the sprite unset, as for plain backings and for
  // pictures filled in later.
  if (!sprite.empty()) image->sprite = resources::LoadSprite(sprite);
  image->raycastTarget = raycast;
  return image;
}

Ref<Text> AddText(const ObjectRef& object, std::string text, int fontSize, Color color, TextAlignment alignment) {
  Ref<Text> label = object->AddComponent<Text>();
  label->text = std::move(text);
  label->fontSize = fontSize;
  label->color = color;
  label->alignment = alignment;
  return label;
}

Ref<Animator> AddAnimator(const ObjectRef& object, bool hidden) {
  Ref<Animator> animator = object->AddComponent<Animator>();
  if (hidden) animator->initialState = std::string(Animator::kHidden);
  return animator;
}

glm::vec2 CentreOf(const ObjectRef& parent) {
  if (!parent) return glm::vec2(0.0f);
  Ref<RectTransform> rect = parent->GetComponent<RectTransform>();
  // With the pivot in the bottom-left corner (0, 0) and a size of 800 × 480 this gives (400, 240);
  // with a centred pivot it gives (0, 0).
  return rect ? (glm::vec2(0.5f) - rect->pivot) * rect->sizeDelta() : glm::vec2(0.0f);
}

}  // namespace slots::ui
