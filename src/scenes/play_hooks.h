// What a front end or a scripted run needs to know of the running scene to play it like a
// player, without knowing the machine's insides: which button spins, whether the machine is
// idle, and which feature button waits for the player. Read at the moment of the call; the
// results are not kept.
#pragma once

#include <cstdint>
#include <string>

#include "platform/object.h"

namespace slots {

// The object whose Button a player presses to spin now: the machine's spin button when it is
// shown, otherwise its stop-auto button. Empty when the scene has no machine.
ObjectRef SpinButtonObject();

// True when no machine runs, or when the machine would take a spin press: its spin button is
// shown and interactable (input given back, no auto mode, no bonus opening), no panel or wheel
// covers the reels and no free spins wait to play by themselves.
bool MachineIdle();

// The button Space presses: the main button of the screen on top (the wheel's SPIN while the
// wheel is open, the offer's TAKE, otherwise the spin button); empty when that screen has none.
ObjectRef MainButtonObject();

// A figure that changes whenever the machine scene moves on (an evaluation, input given back,
// a wheel opening or turning, a free spin used): a scripted run that sees it unchanged for a
// long time has stalled.
int64_t MachineProgress();

// The machine's state in one line, for a scripted run that has to say why it stopped.
std::string MachineStateText();

// The wheel's spin button while the wheel screen is shown and waits for its press; empty
// otherwise.
ObjectRef WaitingFeatureButton();

}  // namespace slots
