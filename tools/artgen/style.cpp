/*
 * Builds the game's shared look by painting layers from back to front on the caller's canvas. An
 * outline is a grown copy of the shape painted underneath it, so it has to go down before the
 * fill. The banner reuses that layering for its folded tails and ribbon, then hands fitted
 * lettering to the title routine. No state is kept between calls; the canvas holds the whole
 * result.
 */
#include "style.h"

#include <algorithm>

namespace slots::art {

// The final quarter of the mix is a fixed dark violet, so even a grey or white fill gets a tinted
// outline.
Color inkColor(Color base) {
  Color d = darken(base, 0.62f);
  return mix(d, hex(0x1a0d2e), 0.25f);
}

void ink(Canvas& c, const Shape& s, const Paint& base, float line, const Material& m, bool shadowed) {
  // The paint is sampled once, at the centre of the bounds, so a gradient fill still gets one flat
  // outline colour.
  Color edge = inkColor(base(s.bounds.center()));
  if (shadowed) c.shadow(grow(s, line), Vec2{1.5f, 3.0f}, 3.0f, Color{0.05f, 0.02f, 0.12f, 0.35f});
  if (line > 0) c.fill(grow(s, line), edge);
  c.shade(s, base, m);
}

// The gradient's radius is the longer one, so the ellipse cuts it off on its short axis: at 16 by
// 10, about 3/8 of `alpha` is left there.
void gloss(Canvas& c, Vec2 center, float rx, float ry, float alpha, float angle) {
  Shape e = rotatedShape(ellipse(center, rx, ry), angle, center);
  c.fill(e, radial(center, std::max(rx, ry), {{0.0f, withAlpha(kWhite, alpha)}, {1.0f, withAlpha(kWhite, 0.0f)}}),
         Blend::Normal, 1.0f);
}

void sparkle(Canvas& c, Vec2 center, float size, Color color, float alpha) {
  if (alpha <= 0.01f || size <= 0.1f) return;
  c.glow(circle(center, size * 0.15f), size * 0.9f, withAlpha(color, 0.55f * alpha));
  std::vector<Vec2> pts;
  for (int i = 0; i < 8; ++i) {
    float r = (i % 2 == 0) ? size : size * 0.16f;
    pts.push_back(center + dirFromTop(kPi * static_cast<float>(i) / 4.0f) * r);
  }
  c.fill(polygon(pts), withAlpha(lighten(color, 0.7f), alpha));
}

void title(Canvas& c, const Shape& text, Color top, Color bottom, Color outlineColor, float outlineWidth,
           float shadowOffset) {
  if (shadowOffset > 0)
    c.shadow(grow(text, outlineWidth), Vec2{0, shadowOffset}, 2.5f, Color{0.02f, 0.0f, 0.08f, 0.55f});
  c.fill(grow(text, outlineWidth), outlineColor);
  Rect b = text.bounds;
  // The field's padding makes the bounds taller than the letters; aim the gradient at the middle.
  float pad = std::min(6.0f, b.height() * 0.25f);
  Material m;
  m.bevel = std::max(1.5f, b.height() * 0.06f);
  m.ambient = 0.72f;
  m.diffuse = 0.4f;
  m.specular = 0.35f;
  c.shade(text, vertical(b.y0 + pad, b.y1 - pad, top, bottom), m);
}

void roleBanner(Canvas& c, const char* label, Color color, float y) {
  float h = 19, x0 = 14, x1 = 114;
  Color dark = darken(color, 0.35f);
  // Folded tails behind the ribbon's ends.
  Shape leftTail = polygon(
      {{x0 - 8, y - 4}, {x0 + 10, y - 4}, {x0 + 10, y + h * 0.5f + 5}, {x0 - 8, y + h * 0.5f + 5}, {x0 - 2, y + 1}});
  Shape rightTail = polygon(
      {{x1 - 10, y - 4}, {x1 + 8, y - 4}, {x1 + 2, y + 1}, {x1 + 8, y + h * 0.5f + 5}, {x1 - 10, y + h * 0.5f + 5}});
  // The tails go first so that the ribbon covers their inner 10 units.
  ink(c, leftTail, dark, 1.8f);
  ink(c, rightTail, dark, 1.8f);
  Shape band = roundRect(Rect{x0, y - h * 0.5f, x1, y + h * 0.5f}, 4);
  Material m;
  m.bevel = 6;
  ink(c, band, vertical(y - h * 0.5f, y + h * 0.5f, lighten(color, 0.25f), darken(color, 0.15f)), 1.8f, m);
  const Font& f = boldFont();
  float size = f.fit(label, 15, x1 - x0 - 12, 0.5f, 0.9f);
  Shape text = f.text(label, Vec2{64, y}, size, 0.5f, 0.9f);
  title(c, text, kWhite, hex(0xfff0a0), inkColor(color), 1.6f, 1.2f);
}

Paint vertical(float y0, float y1, Color top, Color bottom) {
  return linear(Vec2{0, y0}, Vec2{0, y1}, {{0.0f, top}, {1.0f, bottom}});
}

}  // namespace slots::art
