// Choosing the renderer without loading OpenGL: what the environment tells, and the names of
// processor-emulated GL renderers.
#include "platform/sdl/gl_probe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace slots::sdl {
namespace {

// Each row is a pretend machine handed to GlFromEnvironment through two lambdas, so the verdict
// doesn't depend on the variables or devices of the computer running the test.
TEST(GlProbeTest, TheEnvironmentTellsAnEmulatedGlOrNothing) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::set<std::string> devices;
    // Unknown only means that nothing pointed to emulation; a device node alone doesn't prove
    // hardware GL.
    GlVerdict expected;
  };
  // A software setting outweighs a device node that is present, and the value counts, not just the
  // variable being set: LIBGL_ALWAYS_SOFTWARE "1" beside renderD128 gives Emulated, "0" gives
  // Unknown.
  const Case cases[] = {
      {"no GPU device", {}, {}, GlVerdict::Emulated},
      {"a render node", {}, {"/dev/dri/renderD128"}, GlVerdict::Unknown},
      {"a card node only", {}, {"/dev/dri/card0"}, GlVerdict::Unknown},
      {"the NVIDIA driver's node", {}, {"/dev/nvidia0"}, GlVerdict::Unknown},
      {"Mesa told to use software", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"/dev/dri/renderD128"}, GlVerdict::Emulated},
      {"software switched off again", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {"/dev/dri/renderD128"}, GlVerdict::Unknown},
      {"gallium on llvmpipe", {{"GALLIUM_DRIVER", "llvmpipe"}}, {"/dev/dri/renderD128"}, GlVerdict::Emulated},
      {"gallium on softpipe", {{"GALLIUM_DRIVER", "softpipe"}}, {"/dev/dri/renderD129"}, GlVerdict::Emulated},
      {"gallium on a card", {{"GALLIUM_DRIVER", "radeonsi"}}, {"/dev/dri/renderD128"}, GlVerdict::Unknown},
      {"SDL asked for its software renderer",
       {{"SDL_RENDER_DRIVER", "software"}},
       {"/dev/dri/renderD128"},
       GlVerdict::Emulated},
      {"SDL asked for OpenGL", {{"SDL_RENDER_DRIVER", "opengl"}}, {"/dev/dri/renderD128"}, GlVerdict::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Like the real getenv, gives null for an unset variable; the returned pointer stays valid
    // because the row's map outlives the call.
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    auto exists = [&](const std::string& path) { return c.devices.count(path) > 0; };
    EXPECT_EQ(GlFromEnvironment(getenv, exists), c.expected);
  }
}

TEST(GlProbeTest, RendererNamesOfProcessorGl) {
  EXPECT_TRUE(IsEmulatedGlRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(IsEmulatedGlRenderer("softpipe"));
  EXPECT_TRUE(IsEmulatedGlRenderer("Software Rasterizer"));
  EXPECT_TRUE(IsEmulatedGlRenderer("Google SwiftShader"));
  // This hardware name also contains "LLVM 15.0.6", as the llvmpipe one does, so matching on
  // "LLVM" alone would wrongly call it emulated.
  EXPECT_FALSE(IsEmulatedGlRenderer("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"));
  EXPECT_FALSE(IsEmulatedGlRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
}

}  // namespace
}  // namespace slots::sdl
