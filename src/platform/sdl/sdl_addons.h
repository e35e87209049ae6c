// The SDL add-ons the front end uses: SDL_image for pictures and SDL_ttf for text. The
// browser build has neither; it has small stand-ins of the same names on stb
// (web_addons.h).
#pragma once

#ifdef __EMSCRIPTEN__
#include "platform/sdl/web_addons.h"
#else
#include <SDL_image.h>
#include <SDL_ttf.h>
#endif
