// The game's sound through SDL_mixer: an AudioBackend (platform/audio.h) that plays clips from
// their WAV files. Chunks are decoded once per file and kept; each AudioSource plays on a
// mixer channel of its own while it sounds; one-shots take any free channel.
//
// The backend only makes sounds audible: whether a source "is playing" stays the game-time
// state that AudioSource keeps. Positions are ignored (the game is flat and the listener
// is the main camera).
#pragma once

#include <memory>

#include "platform/audio.h"

namespace slots::sdl {

// Opens the default audio device through SDL_mixer (SDL's audio subsystem must be started)
// and returns the backend; null, with one log line, when there is no usable device. The
// backend closes the device when it is destroyed.
std::shared_ptr<AudioBackend> OpenMixerBackend();

}  // namespace slots::sdl
