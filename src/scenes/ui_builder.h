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

// Where a machine screen's badges and side buttons go (layout pixels, centres). Nothing may
// cover the reel window, so they live in the margins beside the frame (x 0..106 and 694..800,
// between the strips at y 80 and 418), each in a place of its own, clear of the frame's two
// decorations at the foot of each margin.
namespace margins {
inline constexpr glm::vec4 kReelWindow{120.0f, 90.0f, 560.0f, 300.0f};  // x, y, width, height
inline constexpr glm::vec4 kReelFrame{106.0f, 82.0f, 588.0f, 322.0f};   // the window with its rim
inline constexpr float kLeftX = 53.0f, kRightX = 747.0f;
// The top of each margin holds two buttons that are always there: HISTORY and INFO at y 388,
// SETTINGS at 344 on the left; COINS under SETTINGS at 300 (kCoins).
// Right, under INFO: the booster's opening and then its countdown share one place; the
// free-spin counter; the chest and risk buttons.
inline constexpr glm::vec2 kBooster{kRightX, 331.0f}, kBoosterSize{104.0f, 70.0f};
inline constexpr glm::vec2 kFreeSpins{kRightX, 264.0f}, kFreeSpinsSize{100.0f, 60.0f};
inline constexpr glm::vec2 kChest{kRightX, 212.0f}, kRisk{kRightX, 168.0f}, kSideButtonSize{100.0f, 40.0f};
inline constexpr glm::vec2 kHistory{56.0f, 388.0f}, kSettings{56.0f, 344.0f}, kInfo{744.0f, 388.0f};
inline constexpr glm::vec2 kSideStripButtonSize{96.0f, 40.0f};
inline constexpr glm::vec2 kCoins{kLeftX, 300.0f}, kCoinsSize{96.0f, 40.0f};
// Left, under the COINS button: the free-spin series' card at rest.
inline constexpr glm::vec2 kCardRest{kLeftX, 204.0f};
// The decorations the frame picture carries at the foot of each margin (tools/artgen draws
// them there: frameSymbols), as x, y, width, height.
inline constexpr glm::vec4 kDecorations[2] = {{kLeftX - 32.0f, 82.0f, 64.0f, 64.0f},
                                              {kRightX - 32.0f, 82.0f, 64.0f, 64.0f}};
}  // namespace margins

}  // namespace slots::ui
