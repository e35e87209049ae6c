// Small builders for screen-space UI objects, shared by the scene builders (lobby, machine,
// feature panels). Each returns a handle that stays valid as long as the object lives.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/widgets.h"

namespace slots::ui {

// A UI object under `parent` whose centre lies `pos` layout pixels from the parent's pivot,
// with no rotation, unit scale and a rectangle of `size`.
ObjectRef MakeUi(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size);

// A picture on the object (none when `sprite` is empty). `raycast`: it takes the pointer, so
// buttons behind it are not pressed.
Ref<Image> AddImage(const ObjectRef& object, std::string_view sprite, bool raycast = false);

Ref<Text> AddText(const ObjectRef& object, std::string text, int fontSize, Color color = colors::white,
                  TextAlignment alignment = TextAlignment::MiddleCenter);

// The centre of `parent`'s rectangle in the coordinates its children are placed in (from its
// pivot); the origin for an object without a rectangle.
glm::vec2 CentreOf(const ObjectRef& parent);

// An animator; `hidden` starts it in the hidden state (a panel that opens on a trigger).
Ref<Animator> AddAnimator(const ObjectRef& object, bool hidden);

}  // namespace slots::ui
