// Builders of the feature panels that the machine scene builder places under its canvas:
// the fortune wheel, the booster object and the level-up effect template. Each returns the
// root it made (under `parent`, which must be a UI object under a Canvas); everything it
// made belongs to that root. Layout: 800 × 480 layout pixels, origin at the bottom left.
//
// Asset paths used (tools/artgen): machines/<gameID>/wheel.png, ui/wheel_pointer.png,
// ui/btn_wheel_spin.png, ui/panel.png, ui/booster_panel.png, fx/booster/, fx/levelup/,
// sounds/wheel_spin.wav, sounds/wheel_music.wav.
#pragma once

#include <string>

#include "bonus/wheel_controller.h"
#include "platform/object.h"
#include "rules/machine_data.h"

namespace slots {

// The wheel screen, to be the `bonusObj` of the machine's Bonus feature entry. The root is
// named after that entry's panel ("WheelPanel" when the data has none) and carries the
// Animator (initially hidden) and the WheelController, whose fields are all filled:
//   child "Wheel"    wheelObj: Image of machines/<gameID>/wheel.png, 340 × 340, turning
//                    about z; its child "Labels" holds the segment labels (itemReward and,
//                    after creation, its copies) on a ring: label i at i × (360 / n) degrees
//                    counter-clockwise from the pointer, its text along the spoke
//   child "Pointer"  the fixed pointer above the wheel (12 o'clock)
//   child "Spin"     spinBut, whose click calls WheelController::Wheel
//   child "Music"    audioSource (sounds/wheel_music.wav, looping)
//   child "SpinFx"   fxSouce (sounds/wheel_spin.wav, looping)
// The labels and Instance are made when the scene's components are created (Awake).
ObjectRef BuildWheelPanel(ObjectRef parent, const MachineData& machine);

// The panel object's name of the machine's first feature entry of `role` that names one, else
// `fallback`.
std::string FeaturePanelName(const MachineData& machine, TyleStyle role, std::string fallback);

// The booster object g, to be the `bonusObj` of an Other feature entry (named after it,
// "BoosterPanel" by default). Inactive parts are shown by their Animators' triggers.
//   child 0  the opening animation: Image + GifImage (gifPath "fx/booster/") + Animator
//   child 1  the countdown panel: Animator, Image (ui/booster_panel.png); the countdown Text
//            on its child "Label", inside the badge's rim (GetComponentInChildren<Text>()
//            finds it)
//   child 2  spare (empty)
//   child 3  the anchor: 9 empty children; when child 3 is at world (0, 0, z), child 7 is
//            at the world position of the booster's place in the right margin
//            (ui::margins::kBooster), which is where the evaluation moves child 0 before the
//            booster starts
ObjectRef BuildBoosterPanel(ObjectRef parent, const std::string& name = "BoosterPanel");

// The level-up effect template for Experience::fxLVUP: an inactive object "LevelUpFx" with an
// Image and a GifImage playing fx/levelup/ once, 160 × 80, over the level bar in the top strip. Experience shows
// 3-second copies of it under the same parent.
ObjectRef BuildLevelUpEffect(ObjectRef parent);

}  // namespace slots
