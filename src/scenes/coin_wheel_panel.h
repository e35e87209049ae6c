// The coin wheel's screen and the light ring of the fortune wheel, built for the machine scene
// builder. Layout: 800 × 480 layout pixels; `parent` is a UI object under a Canvas.
//
// Asset paths used (tools/artgen): ui/risk_background.png, ui/coin_wheel.png, ui/wheel_pointer.png, ui/wheel_peg.png,
// ui/light_off.png, ui/light_on.png, ui/btn_wheel_spin.png, ui/btn_close.png,
// sounds/wheel_tick.wav.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/animation.h"
#include "platform/object.h"

namespace slots {

// The coin wheel's prizes, segment 0 first. A spin costs FortuneWheel::cost (300); the draw of
// [0, 12) over eight segments makes segments 0 to 3 twice as likely as 4 to 7, so the small
// prizes sit there: a spin returns 283 coins on average.
inline const std::vector<int32_t> kCoinWheelPrizes = {100, 50, 200, 150, 500, 0, 1500, 400};

// Root "CoinWheelPanel" (initially hidden Animator; a backdrop that takes the pointer) with
// FortuneWheelConfig and FortuneWheel, whose fields are all filled:
//   child "Wheel"      wheelToRotate (ui/coin_wheel.png, 300 × 300); its child "Parts" holds the
//                      segment views (WheelPart: a holder at the centre, child "Value" its
//                      label), its children "Peg0".."Peg7" the pegs (DotForSound) where two
//                      segments meet
//   child "Lights"     30 lights (DotLight) around the wheel, the ring's gap at the bottom
//   child "Pointer"    the pointer above the wheel, its tip reaching into the pegs' ring
//   child "Coins"      coinsText; "Selected" selectedText; "Spin" spinButton; "Close" the way out
// `onClose` is called by the close button; the caller hides the panel there.
ObjectRef BuildCoinWheelPanel(ObjectRef parent, std::function<void()> onClose);

// A ring of `lights` lights (DotLight) around a wheel of `radius` layout pixels at `centre`
// of `parent`, with a LightFlash driving them while `shownBy` shows: object "Lights" with the
// lights as children.
ObjectRef BuildLightRing(ObjectRef parent, glm::vec2 centre, float radius, int32_t lights, Ref<Animator> shownBy);

}  // namespace slots
