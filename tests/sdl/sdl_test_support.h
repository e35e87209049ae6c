// Shared pieces of the SDL front end tests: a headless front end (off-screen surface, dummy
// audio driver), picture sampling and comparison helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/picture.h"
#include "platform/sdl/front_end.h"

namespace slots::test {

// A short mono 16-bit WAV file of silence-free noise.
inline std::filesystem::path WriteWav(const std::filesystem::path& file, float seconds) {
  const int rate = 22050, frames = static_cast<int>(rate * seconds);
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(frames * 2);
  for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>((i * 2654435761u) >> 20));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return file;
}

// An off-screen front end on the dummy audio driver, so the mixer path runs without a device.
inline std::unique_ptr<SdlFrontEnd> MakeHeadlessFrontEnd(int width = 800, int height = 480) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FrontEndOptions o;
  o.offscreen = true;
  o.width = width;
  o.height = height;
  std::string error;
  auto fe = SdlFrontEnd::Create(o, &error);
  EXPECT_TRUE(fe) << error;
  return fe;
}

inline glm::ivec4 PixelAt(const Picture& p, int x, int y) {
  x = std::clamp(x, 0, p.width - 1);
  y = std::clamp(y, 0, p.height - 1);
  const uint8_t* px = p.at(x, y);
  return {px[0], px[1], px[2], px[3]};
}

// A layout point (origin bottom-left) to the output pixel of an 800 × 480 picture.
inline glm::ivec2 LayoutPixel(glm::vec2 layout) {
  return {static_cast<int>(layout.x), static_cast<int>(kLayoutHeight - layout.y)};
}

inline int ColorDistance(glm::ivec4 a, glm::ivec4 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Distinct colours (quantised to 4 bits per channel) in the picture.
inline int DistinctColours(const Picture& p) {
  std::vector<bool> seen(4096, false);
  int n = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) {
      glm::ivec4 c = PixelAt(p, x, y);
      int key = (c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4);
      if (!seen[static_cast<size_t>(key)]) {
        seen[static_cast<size_t>(key)] = true;
        ++n;
      }
    }
  return n;
}

// Pixels of a layout rectangle (x, y, w, h) that differ by more than `tolerance` between two frames.
inline int DifferingPixels(const Picture& a, const Picture& b, glm::vec4 rect, int tolerance = 24) {
  int n = 0;
  for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.y + rect.w); ++y)
    for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.x + rect.z); ++x) {
      glm::ivec2 px = LayoutPixel({x + 0.5f, y + 0.5f});
      if (ColorDistance(PixelAt(a, px.x, px.y), PixelAt(b, px.x, px.y)) > tolerance) ++n;
    }
  return n;
}

}  // namespace slots::test
