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

// Opens the default audio device through SDL_mixer (SDL's audio subsystem must be started;
// the library itself is loaded at the first call) and returns the backend; null, with one
// log line, when SDL_mixer or a usable device is missing. The backend closes the device when
// it is destroyed. Any thread, one at a time.
std::shared_ptr<AudioBackend> OpenMixerBackend();
// Loads SDL_mixer now (any thread; once for the process): the window's launch does it on a
// worker while the display opens. False when it is missing.
bool LoadMixer();

}  // namespace slots::sdl
