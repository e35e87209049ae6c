// Whether the OpenGL on offer is done on the processor, found out without loading OpenGL
// into the game's process: an accelerated renderer made on such a GL costs far more time
// and memory than SDL's own software renderer, and loading it to ask leaves its threads and
// libraries resident.
//
// First the environment (GlFromEnvironment); when that cannot tell, a short-lived child
// process (this program again, with SLOTS_GL_PROBE=1) opens a hidden OpenGL window, prints
// the GL renderer string and exits (ProbeGlInChild).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace slots::sdl {

enum class GlVerdict {
  Hardware,  // a graphics card draws: use the accelerated renderer
  Emulated,  // llvmpipe, softpipe, a software rasteriser, or no GPU at all: use SDL's software renderer
  Unknown,   // the probe could not tell
};

// True for the renderer strings of OpenGL implementations that run on the processor.
bool IsEmulatedGlRenderer(std::string_view rendererString);

// From environment variables (`getenv`) and device nodes (`exists`): Emulated when Mesa is
// told to rasterise in software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER=llvmpipe/softpipe), SDL told to
// use its software renderer (SDL_RENDER_DRIVER=software), or
// no GPU device node (/dev/dri/renderD*, /dev/dri/card*, /dev/nvidia0) exists; otherwise Unknown.
GlVerdict GlFromEnvironment(const std::function<const char*(const char*)>& getenv,
                            const std::function<bool(const std::string&)>& exists);

// Runs the child probe: Hardware or Emulated from the renderer string it prints, Unknown when
// it fails or says nothing within timeoutMs milliseconds (it is then killed).
GlVerdict ProbeGlInChild(int timeoutMs = 3000);

// The two above, as the front end asks before it makes a window's renderer.
GlVerdict DetectGl();

}  // namespace slots::sdl
