// Drawing habits shared by every picture of the game: the inked, glossy "sticker" look of the
// symbols and buttons, titles with outline and shadow, role banners and sparkles.
#pragma once

#include "canvas.h"
#include "text.h"

namespace slots::art {

// Soft drop shadow, dark outline of `line` units around the shape, then a bevel-lit fill.
void ink(Canvas& c, const Shape& s, const Paint& base, float line = 2.5f, const Material& m = {}, bool shadowed = true);
inline void ink(Canvas& c, const Shape& s, Color base, float line = 2.5f, const Material& m = {},
                bool shadowed = true) {
  ink(c, s, solid(base), line, m, shadowed);
}
// The outline colour that goes with a fill colour: the same hue, much darker.
Color inkColor(Color base);

// White elliptical shine, brightest at its centre.
void gloss(Canvas& c, Vec2 center, float rx, float ry, float alpha = 0.75f, float angle = -0.5f);

// Four-pointed twinkle with a soft halo.
void sparkle(Canvas& c, Vec2 center, float size, Color color, float alpha = 1.0f);

// Draws prepared text: shadow, thick outline, gradient fill between `top` and `bottom` (by the
// text's own height), thin bevel lighting.
void title(Canvas& c, const Shape& text, Color top, Color bottom, Color outlineColor, float outlineWidth,
           float shadowOffset = 2.5f);

// The ribbon a special symbol carries to say its role, centred at `y` of the 128 box.
void roleBanner(Canvas& c, const char* label, Color color, float y = 110);

Paint vertical(float y0, float y1, Color top, Color bottom);

}  // namespace slots::art
