// Text for the generated pictures: DejaVu fonts turned into distance-field shapes, so a title
// takes the same fills, outlines, glows and bevel shading as every other shape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"

namespace slots::art {

class Font {
 public:
  // Loads a TrueType file; throws std::runtime_error when it cannot be read or parsed.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Advance width of `text` at em size `size` (design units), with `tracking` extra units per gap,
  // narrowed horizontally by `squeeze` (1 = the font's own width).
  float width(std::string_view text, float size, float tracking = 0, float squeeze = 1) const;
  // The largest size not above `size` at which `text` fits in `maxWidth`.
  float fit(std::string_view text, float size, float maxWidth, float tracking = 0, float squeeze = 1) const;
  // The text as a shape, centred horizontally on `center.x` and with its capital letters centred
  // vertically on `center.y`. The shape owns its distance field; copies share it. Safe to call
  // from several threads.
  Shape text(std::string_view text, Vec2 center, float size, float tracking = 0, float squeeze = 1) const;

 private:
  Shape build(std::string_view text, Vec2 center, float size, float tracking, float squeeze) const;
  struct Impl;
  Impl* impl_;
};

// The fonts of the game's pictures, loaded on first use from fonts-dejavu-core.
const Font& boldFont();  // DejaVu Sans Bold

}  // namespace slots::art
