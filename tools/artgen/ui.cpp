// Shared interface pictures: buttons, panels, bars, cards, the lobby backdrop and the logo.
#include <algorithm>
#include <string>

#include "art.h"
#include "style.h"

namespace slots::art {

namespace {

// The two ends of a button's vertical gradient. The bottom colour is also passed to inkColor for
// the outline of the body and of the label, so changing it changes three things at once.
struct TintColors {
  Color top, bottom;
};

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a Tint added without colours. A value matching no case gets a white to black gradient.
TintColors colorsOf(Tint t) {
  switch (t) {
    case Tint::Green: return {hex(0x5cf06a), hex(0x0f9a2c)};
    case Tint::Red: return {hex(0xff6a6a), hex(0xc40f2e)};
    case Tint::Blue: return {hex(0x52b8ff), hex(0x1450d0)};
    case Tint::Purple: return {hex(0xc27aff), hex(0x6418c8)};
    case Tint::Orange: return {hex(0xffb44a), hex(0xe04e00)};
    case Tint::Gold: return {hex(0xfff07a), hex(0xe08c00)};
    case Tint::Teal: return {hex(0x4af0dc), hex(0x0a8496)};
  }
  return {kWhite, kBlack};
}

const Color kGoldTop = hex(0xfff2a0), kGoldBottom = hex(0xf0a000), kNight = hex(0x1a0d3a);

// A glossy pill/disc filling the picture: outline, gradient body, bevel light, glass shine.
void buttonBody(Canvas& c, Rect r, float radius, Tint tint) {
  TintColors col = colorsOf(tint);
  Shape body = roundRect(r, radius);
  // Layers are painted back to front: shadow, grown outline, body, shine. The outline reaches 1.5
  // units beyond r, so callers must keep a margin around the rectangle they pass.
  c.shadow(body, {0, 2}, 2, Color{0, 0, 0, 0.45f});
  c.fill(grow(body, 1.5f), inkColor(col.bottom));
  Material m;
  // The bevel follows the height but stops at 10. The icon button's 42-unit body would give 12.6
  // and is held to 10.
  m.bevel = std::min(r.height() * 0.3f, 10.0f);
  m.specular = 0.3f;
  c.shade(body, vertical(r.y0, r.y1, col.top, col.bottom), m);
  // The shine covers roughly the upper half and is pulled in by half the corner radius so that it
  // stays clear of the rounded ends. For the icon button (3 to 45, radius 21) it runs from 15.5 to
  // 32.5 across and from 6 to about 23.2 down.
  Rect shine{r.x0 + radius * 0.5f + 2, r.y0 + 3, r.x1 - radius * 0.5f - 2, r.y0 + r.height() * 0.48f};
  c.fill(roundRect(shine, std::min(radius, shine.height() * 0.5f)),
         vertical(shine.y0, shine.y1, withAlpha(kWhite, 0.55f), withAlpha(kWhite, 0.05f)));
}

// Icons are drawn in a 48-unit box.
Shape iconShape(Icon icon) {
  // Centre of the 48-unit box: the pivot for turning the cross and the place of the fallback dot.
  Vec2 p{24, 24};
  switch (icon) {
    case Icon::Plus: return unite(roundRect(Rect{12, 20.5f, 36, 27.5f}, 3), roundRect(Rect{20.5f, 12, 27.5f, 36}, 3));
    case Icon::Minus: return roundRect(Rect{12, 20.5f, 36, 27.5f}, 3);
    case Icon::Close:
      // The cross is a plus sign turned by 45 degrees about the centre of the box.
      return rotatedShape(unite(roundRect(Rect{11, 21, 37, 27}, 3), roundRect(Rect{21, 11, 27, 37}, 3)), kPi / 4, p);
    case Icon::Power: {
      // The cutting sector has radius 20, well past the ring's outer edge, so the gap goes right
      // through. The upright bar then stands in that gap.
      Shape arc = subtract(ring({24, 25.5f}, 10, 4.5f), sector({24, 25.5f}, 20, -0.6f, 0.6f));
      return unite(arc, roundRect(Rect{21.8f, 10, 26.2f, 25}, 2.2f));
    }
    case Icon::Home: {
      // The grown roof reaches below y 23 while the house starts at y 22, so the union has no seam
      // between them.
      Shape roof = grow(polygon({{24, 11}, {37, 23}, {11, 23}}), 1.5f);
      Shape house = roundRect(Rect{15, 22, 33, 36}, 2);
      // The door ends at 37, one unit below the house, so subtracting it opens the bottom edge
      // instead of leaving a thin line.
      Shape door = roundRect(Rect{21, 27, 27, 37}, 2);
      return subtract(unite(roof, house), door);
    }
    case Icon::Trophy: {
      // Keeping only the part of the circle below y 12 leaves a bowl with a flat top. The rim bar
      // from 10 to 15 covers that cut, and the bowl, stem and base overlap by at least a unit so
      // that they join as one outline.
      Shape cup = intersect(circle({24, 14}, 12.5f), roundRect(Rect{0, 12, 48, 48}, 0));
      cup = unite(cup, roundRect(Rect{11.5f, 10, 36.5f, 15}, 1.5f));
      Shape handles = unite(ring({12, 18}, 4.2f, 2.4f), ring({36, 18}, 4.2f, 2.4f));
      Shape stem = roundRect(Rect{21.5f, 25, 26.5f, 32}, 1);
      Shape base = roundRect(Rect{15, 31, 33, 37}, 2);
      return uniteAll({cup, handles, stem, base});
    }
  }
  // Reached only by a value matching no case; a tiny dot still gives the caller a valid shape to
  // draw.
  return circle(p, 1);
}

// Expects the canvas view to map the 48-unit icon box already, as iconButton arranges. The
// gradient runs from 10 to 38, about the height the glyphs take up, so they get nearly its full
// range.
void iconOn(Canvas& c, Icon icon, Color color) {
  Shape s = iconShape(icon);
  c.fill(grow(s, 1.8f), withAlpha(kNight, 0.75f));
  Material m;
  m.bevel = 2.5f;
  m.specular = 0.4f;
  c.shade(s, vertical(10, 38, lighten(color, 0.2f), color), m);
}

// Shades only the band between outer and inner, so each caller fills the interior itself. The
// rectangle r serves only to run the gradient from the top left to the bottom right corner and
// should match the bounds of outer. The middle stop is 40% of the way to the bottom colour, which
// keeps the rim on the light side at its centre.
void frameRim(Canvas& c, Shape outer, Shape inner, Color top, Color bottom, Rect r) {
  Material m;
  m.bevel = 5;
  c.shade(subtract(outer, inner),
          linear({r.x0, r.y0}, {r.x1, r.y1}, {{0.0f, top}, {0.5f, mix(top, bottom, 0.4f)}, {1.0f, bottom}}), m);
  c.fill(outline(outer, 1.4f), inkColor(bottom));
  c.fill(outline(inner, 1.2f), withAlpha(inkColor(bottom), 0.8f));
}

// A gold-rimmed dark panel filling the picture.
void panelBody(Canvas& c, int w, int h, float radius, float rim) {
  // The bottom inset is one pixel larger than the others, leaving room for the shadow that is
  // shifted down by 2.
  Rect r{3, 3, static_cast<float>(w) - 3, static_cast<float>(h) - 4};
  Shape outer = roundRect(r, radius);
  Rect ir{r.x0 + rim, r.y0 + rim, r.x1 - rim, r.y1 - rim};
  // The inner corner is tighter than the outer one so that the rim keeps an even look round the
  // bend: radius 24 with rim 9 gives 18.6.
  Shape inner = roundRect(ir, radius - rim * 0.6f);
  c.shadow(outer, {0, 2}, 2, Color{0, 0, 0, 0.5f});
  c.fill(inner, linear({0, ir.y0}, {0, ir.y1}, {{0.0f, hex(0x3a1e7a)}, {1.0f, hex(0x170a3e)}}));
  // A violet light centred on the inner top edge. It fades to zero alpha at 60% of the inner
  // width, so it has no visible border.
  c.fill(inner, radial({ir.center().x, ir.y0}, ir.width() * 0.6f,
                       {{0.0f, withAlpha(hex(0x8a5aff), 0.35f)}, {1.0f, withAlpha(hex(0x8a5aff), 0.0f)}}));
  frameRim(c, outer, inner, kGoldTop, kGoldBottom, r);
}

// The sign of squash is dropped, so a coin turned past edge-on looks the same as one facing
// forward. The outline adds 1.2 beyond r, which callers must allow for near the picture's border.
void coinDraw(Canvas& c, Vec2 p, float r, float squash) {
  // `squash` narrows the coin horizontally as it turns; |squash| = 1 faces the viewer.
  float k = std::max(std::fabs(squash), 0.06f);
  // The floor of 0.06 on k keeps an edge-on coin visible as a sliver: radius 21 gives a half width
  // of 1.26 instead of zero.
  float rx = r * k;
  if (k < 0.999f) {
    // The coin's thickness is a second ellipse shifted right by up to 12% of the radius, growing
    // as the coin turns. With r 22 and k 0.5 the shift is 1.32. The rectangle bridges the two
    // centres so that no notch shows at the top and bottom.
    Shape edge = unite(ellipse(p + Vec2{r * 0.12f * (1 - k), 0}, rx, r),
                       roundRect(Rect{p.x, p.y - r, p.x + r * 0.12f * (1 - k), p.y + r}, 0));
    c.fill(grow(edge, 1.2f), hex(0x6a3a00));
    c.fill(edge, vertical(p.y - r, p.y + r, hex(0xe0a020), hex(0x9a5a00)));
  }
  Shape face = ellipse(p, rx, r);
  c.fill(grow(face, 1.2f), hex(0x6a3a00));
  Material m;
  m.bevel = r * 0.3f;
  m.specular = 0.6f;
  c.shade(
      face,
      linear(p - Vec2{rx, r}, p + Vec2{rx, r}, {{0.0f, hex(0xfff6a0)}, {0.5f, hex(0xffc830)}, {1.0f, hex(0xd08a00)}}),
      m);
  // Clipping to the face matters for a nearly edge-on coin, where the line is as thick as the
  // face's half width and could spill over the border.
  c.fill(intersect(outline(ellipse(p, rx * 0.78f, r * 0.78f), r * 0.06f), face), withAlpha(hex(0xa06000), 0.6f));
  std::vector<Vec2> pts;
  // Ten points 36 degrees apart alternate between half the radius and 0.22 of it, which makes a
  // five-pointed star with one tip up. Only x is multiplied by k, so the star narrows together
  // with the coin.
  for (int i = 0; i < 10; ++i) {
    float rr = (i % 2 == 0) ? r * 0.5f : r * 0.22f;
    Vec2 d = dirFromTop(kPi * static_cast<float>(i) / 5.0f) * rr;
    pts.push_back(p + Vec2{d.x * k, d.y});
  }
  Material em;
  em.bevel = r * 0.1f;
  c.shade(polygon(pts), hex(0xffd84a), em);
  // A coin turned to 0.3 or less is too narrow for a highlight, so it gets none.
  if (k > 0.3f) gloss(c, p + Vec2{-rx * 0.35f, -r * 0.45f}, rx * 0.35f, r * 0.2f, 0.7f);
}

}  // namespace

Image textButton(int w, int h, const char* label, Tint tint) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Rect r{3, 3, fw - 3, fh - 5};
  buttonBody(c, r, std::min(r.height() * 0.5f, 18.0f), tint);
  const Font& f = boldFont();
  // The size is limited by 46% of the button's height and by a text width that leaves 13 pixels on
  // either side. Pass the same last argument to fit and to text, or the measured width will not
  // match the drawn one.
  float size = f.fit(label, fh * 0.46f, fw - 26, 0.5f);
  Shape text = f.text(label, r.center() + Vec2{0, 0.5f}, size, 0.5f);
  title(c, text, kWhite, hex(0xfff0b8), inkColor(colorsOf(tint).bottom), std::max(1.5f, fh * 0.04f), 1.5f);
  return img;
}

Image iconButton(int size, Icon icon, Tint tint) {
  Image img(size, size);
  Canvas c(img);
  float s = static_cast<float>(size);
  // Set before drawing so that body, margins and icon all scale together. At size 96 the factor is
  // 2, and the 3-unit margin becomes 6 pixels.
  c.view = Affine::scaling(s / 48.0f);
  buttonBody(c, Rect{3, 3, 45, 45}, 21, tint);
  iconOn(c, icon, icon == Icon::Trophy ? hex(0xffd23a) : kWhite);
  return img;
}

Image panelPicture(int w, int h, const char* heading, bool coins) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w);
  // Without a heading the result is the bare panel and coins is ignored. The corner radius shrinks
  // on low panels: a height of 60 gives 12 instead of 24.
  if (!heading) {
    panelBody(c, w, h, std::min(24.0f, static_cast<float>(h) * 0.2f), 9);
    return img;
  }
  // A panel under a burst of light, with a ribbon carrying the heading; the offer's panel also
  // has a row of coins (elsewhere they would sit under the panel's rows and buttons).
  panelBody(c, w, h, 24, 9);
  Vec2 sun{fw * 0.5f, 120};
  // Repeats the inner rectangle that panelBody makes with rim 9 (3 + 9 at the top, 4 + 9 at the
  // bottom). Change both together, or the rays will run over the rim or stop short of it.
  Shape inner = roundRect(Rect{12, 12, fw - 12, static_cast<float>(h) - 13}, 18);
  // Eighteen rays stand 20 degrees apart, each about 10 degrees wide. The triangles are 400 long,
  // but the gradient reaches zero alpha at 220, so their far ends are not seen.
  for (int i = 0; i < 18; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 18.0f;
    c.fill(intersect(polygon({sun, sun + dirFromTop(a - 0.09f) * 400, sun + dirFromTop(a + 0.09f) * 400}), inner),
           radial(sun, 220, {{0.0f, withAlpha(hex(0xffd86a), 0.3f)}, {1.0f, withAlpha(hex(0xffd86a), 0.0f)}}));
  }
  // The centres lie at x 60, 135, 210, 285 and 360 whatever the width, so a panel with coins has
  // to be wider than about 390 to keep the last one inside the rim.
  for (int i = 0; coins && i < 5; ++i) {
    coinDraw(c, {60.0f + 75.0f * static_cast<float>(i), 200.0f + (i % 2 == 0 ? 10.0f : -6.0f)}, 18,
             i % 2 == 0 ? 1.0f : 0.7f);
  }
  sparkle(c, {50, 90}, 10, kWhite);
  sparkle(c, {fw - 50, 100}, 12, kWhite);
  Rect band{30, 16, fw - 30, 74};
  Color red = hex(0xff2f5a);
  // The ribbon's tails come before the band, which then hides their inner 12 pixels. They hang 10
  // pixels lower than the band, and the point at y 57, halfway down, cuts the swallowtail notch.
  ink(c, polygon({{band.x0 - 22, 30}, {band.x0 + 12, 30}, {band.x0 + 12, 84}, {band.x0 - 22, 84}, {band.x0 - 10, 57}}),
      darken(red, 0.35f), 2);
  ink(c, polygon({{band.x1 - 12, 30}, {band.x1 + 22, 30}, {band.x1 + 10, 57}, {band.x1 + 22, 84}, {band.x1 - 12, 84}}),
      darken(red, 0.35f), 2);
  Material m;
  m.bevel = 10;
  ink(c, roundRect(band, 8), vertical(band.y0, band.y1, lighten(red, 0.2f), darken(red, 0.2f)), 2.2f, m);
  const Font& f = boldFont();
  float size = f.fit(heading, 36, band.width() - 30, 1);
  title(c, f.text(heading, band.center(), size, 1), kWhite, hex(0xfff0a0), hex(0x4a0018), 3);
  return img;
}

Image labelBackground(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  Rect r{1.5f, 1.5f, static_cast<float>(w) - 1.5f, static_cast<float>(h) - 1.5f};
  // A corner radius of half the height gives fully round ends at any size.
  Shape s = roundRect(r, r.height() * 0.5f);
  c.fill(s, vertical(r.y0, r.y1, hex(0x05020f, 0.82f), hex(0x1a1030, 0.78f)));
  c.fill(outline(s, 1.5f), withAlpha(hex(0xb9a6ff), 0.55f));
  c.fill(roundRect(Rect{r.x0 + 8, r.y0 + 2, r.x1 - 8, r.y0 + 6}, 2), withAlpha(kWhite, 0.08f));
  return img;
}

Image barBackground(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  Rect r{1, 1, static_cast<float>(w) - 1, static_cast<float>(h) - 1};
  Shape s = roundRect(r, r.height() * 0.5f);
  c.fill(s, vertical(r.y0, r.y1, hex(0x05020f, 0.9f), hex(0x2a1a4a, 0.9f)));
  c.fill(outline(s, 1.5f), withAlpha(hex(0xffd86a), 0.7f));
  return img;
}

Image barFill(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  // Inset by 2.5 against barBackground's 1, so that at equal size the track's gold outline stays
  // visible around the fill.
  Rect r{2.5f, 2.5f, static_cast<float>(w) - 2.5f, static_cast<float>(h) - 2.5f};
  Shape s = roundRect(r, r.height() * 0.5f);
  Material m;
  m.bevel = r.height() * 0.45f;
  c.shade(s, linear({r.x0, 0}, {r.x1, 0}, {{0.0f, hex(0x3affb0)}, {0.5f, hex(0x9aff4a)}, {1.0f, hex(0xffe04a)}}), m);
  c.fill(roundRect(Rect{r.x0 + 4, r.y0 + 1.5f, r.x1 - 4, r.y0 + r.height() * 0.45f}, 3), withAlpha(kWhite, 0.45f));
  // Slanted stripes repeat every 16 pixels. For a width of 200 there are 12; the last starts at
  // 186.5 and leans to 198.5, beyond the fill's edge at 197.5, which is why each is intersected
  // with the pill.
  for (int i = 0; i < w / 16; ++i) {
    float x = r.x0 + 8 + 16 * static_cast<float>(i);
    c.fill(intersect(polygon({{x, r.y1}, {x + 6, r.y1}, {x + 12, r.y0}, {x + 6, r.y0}}), s), withAlpha(kWhite, 0.12f));
  }
  return img;
}

Image wheelPointer(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Vec2 head{fw * 0.5f, fw * 0.46f};
  // The disc and the downward triangle are blended with a smooth joint. The triangle starts just
  // below the disc's centre and its tip is 3 pixels above the bottom, so the height must exceed
  // 0.46 of the width by more than 7.
  Shape s = smoothUnite(circle(head, fw * 0.4f),
                        polygon({{fw * 0.2f, head.y + 4}, {fw * 0.8f, head.y + 4}, {fw * 0.5f, fh - 3}}), 6);
  Material m;
  m.bevel = 8;
  ink(c, s, linear({0, 0}, {fw, fh}, {{0.0f, kGoldTop}, {1.0f, kGoldBottom}}), 2.2f, m);
  Material gem;
  gem.bevel = 6;
  gem.specular = 0.8f;
  ink(c, circle(head, fw * 0.2f), hex(0xff2a4a), 1.5f, gem, false);
  gloss(c, head + Vec2{-3, -3}, 4, 2.5f, 0.9f);
  return img;
}

Image cardBack(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Rect r{3, 3, fw - 3, fh - 4};
  Shape card = roundRect(r, 14);
  c.shadow(card, {0, 2}, 2, Color{0, 0, 0, 0.45f});
  c.fill(grow(card, 1.2f), hex(0x3a2a5a));
  c.fill(card, kWhite);
  Rect ir{r.x0 + 8, r.y0 + 8, r.x1 - 8, r.y1 - 8};
  Shape inner = roundRect(ir, 9);
  // Two sets of diagonals, constant x + y and constant x - y, each repeat every 16 units, and a
  // point within 1.2 of either is on the lattice. Adding 1000 keeps the dividend positive, since
  // fmod keeps its sign and x - y is negative over much of the card. At (0, 0) the remainder is 8,
  // so u is 0 and the point is on a line.
  c.fill(inner, [](Vec2 p) {
    float u = std::fabs(std::fmod(p.x + p.y + 1000.0f, 16.0f) - 8.0f);
    float v = std::fabs(std::fmod(p.x - p.y + 1000.0f, 16.0f) - 8.0f);
    float lattice = std::min(u, v) < 1.2f ? 1.0f : 0.0f;
    return mix(mix(hex(0x6a18c8), hex(0x3a0a8a), clamp01((p.y - 10) / 200)), hex(0xb07aff), lattice * 0.6f);
  });
  c.fill(outline(inner, 2), hex(0xffd23a));
  Vec2 mid = ir.center();
  Material m;
  m.bevel = 10;
  ink(c, circle(mid, 34), vertical(mid.y - 34, mid.y + 34, kGoldTop, kGoldBottom), 2, m);
  ink(c, star(mid, 24, 10, 5, 0, 2), hex(0xff2f8a), 1.5f, m, false);
  gloss(c, mid + Vec2{-12, -16}, 10, 5, 0.6f);
  return img;
}

Image cardFace(int w, int h, const char* line1, const char* line2) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Rect r{3, 3, fw - 3, fh - 4};
  Shape card = roundRect(r, 14);
  c.shadow(card, {0, 2}, 2, Color{0, 0, 0, 0.45f});
  // The same insets as in cardBack, so the two sides line up when drawn at equal size.
  Rect ir{r.x0 + 8, r.y0 + 8, r.x1 - 8, r.y1 - 8};
  Shape inner = roundRect(ir, 9);
  frameRim(c, card, inner, kGoldTop, kGoldBottom, r);
  c.fill(inner, radial(ir.center(), 130, {{0.0f, hex(0xff5ac8)}, {1.0f, hex(0x5a10b0)}}));
  Vec2 mid = ir.center();
  for (int i = 0; i < 14; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 14.0f;
    c.fill(intersect(polygon({mid, mid + dirFromTop(a - 0.1f) * 200, mid + dirFromTop(a + 0.1f) * 200}), inner),
           radial(mid, 120, {{0.0f, withAlpha(kWhite, 0.3f)}, {1.0f, withAlpha(kWhite, 0.0f)}}));
  }
  sparkle(c, {ir.x0 + 18, ir.y0 + 20}, 9, kWhite);
  sparkle(c, {ir.x1 - 18, ir.y1 - 22}, 11, kWhite);
  const Font& f = boldFont();
  // Both lines take the smaller of the two fitted sizes, so the longer text decides and the pair
  // looks uniform.
  float size = std::min(f.fit(line1, 44, ir.width() - 20), f.fit(line2, 44, ir.width() - 20));
  title(c, f.text(line1, {mid.x, mid.y - 26}, size), kWhite, hex(0xffe27a), hex(0x3a0050), 3);
  title(c, f.text(line2, {mid.x, mid.y + 26}, size), kWhite, hex(0xffe27a), hex(0x3a0050), 3);
  return img;
}

Image cardFrame(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Rect r{3, 3, fw - 3, fh - 4};
  Shape outer = roundRect(r, 14);
  Shape inner = roundRect(Rect{r.x0 + 8, r.y0 + 8, r.x1 - 8, r.y1 - 8}, 9);
  // The interior gets no fill, unlike cardFace, so the picture works as a border. The glow comes
  // before the rim so that the rim covers its middle and only the soft edges show.
  c.glow(subtract(outer, inner), 3, withAlpha(hex(0xfff2a0), 0.5f));
  frameRim(c, outer, inner, kGoldTop, kGoldBottom, r);
  for (Vec2 q :
       {Vec2{r.x0 + 8, r.y0 + 8}, Vec2{r.x1 - 8, r.y0 + 8}, Vec2{r.x0 + 8, r.y1 - 8}, Vec2{r.x1 - 8, r.y1 - 8}}) {
    Material m;
    m.bevel = 4;
    ink(c, circle(q, 5), hex(0xff2f8a), 1.2f, m, false);
  }
  return img;
}

Image lobbyBackground(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Vec2 mid{fw * 0.5f, fh * 0.42f};
  c.fillAll([&](Vec2 p) {
    // Dividing by width and height makes the falloff an ellipse in the picture's proportions. The
    // darkest colour is reached at d 0.625, and the nearest corners lie at about 0.65, so all four
    // are fully dark.
    float d = length(Vec2{(p.x - mid.x) / fw, (p.y - mid.y) / fh});
    float n = fbm(p * 0.006f, 71, 4);
    Color col = mix(hex(0x5a2ad8), hex(0x12063a), clamp01(d * 1.6f));
    // Pink clouds appear only where the noise exceeds 0.55. The last factor is zero at the centre
    // and full from d 0.5, which keeps the middle clear.
    return mix(col, hex(0xff3fb4), smoothstep(0.55f, 0.85f, n) * 0.35f * clamp01(d * 2));
  });
  for (int i = 0; i < 24; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 24.0f;
    // The rays add light, so their alpha starts at zero in the centre, where all the tips meet,
    // peaks at 78 pixels and is gone at 520.
    c.fill(polygon({mid, mid + dirFromTop(a - 0.06f) * 900, mid + dirFromTop(a + 0.06f) * 900}),
           radial(mid, 520,
                  {{0.0f, withAlpha(hex(0xffd86a), 0.0f)},
                   {0.15f, withAlpha(hex(0xffd86a), 0.2f)},
                   {1.0f, withAlpha(hex(0xffd86a), 0.0f)}}),
           Blend::Add);
  }
  for (int i = 0; i < 70; ++i) {
    // Hashing the index instead of using a random generator gives the same sky on every run.
    // Different bit ranges supply x, y and brightness. The moduli 800 and 480 are fixed and do not
    // follow w and h, as is also true of the coin positions below.
    uint32_t hsh = hash32(static_cast<uint32_t>(i) + 5000);
    Vec2 p{static_cast<float>(hsh % 800), static_cast<float>((hsh >> 10) % 480)};
    float b = static_cast<float>((hsh >> 20) % 100) / 100.0f;
    // Brightness takes the values 0.00 to 0.99, so 14 of the 100 steps become sparkles and the
    // rest plain dots.
    if (b > 0.85f)
      sparkle(c, p, 6 + 8 * b, hex(0xfff2c0), 0.8f);
    else
      c.fill(circle(p, 1 + b), withAlpha(kWhite, 0.3f + 0.5f * b));
  }
  // A few coins tumbling along the edges.
  const Vec2 coins[] = {{60, 420}, {130, 446}, {720, 80}, {752, 150}, {40, 60}, {760, 430}, {680, 455}};
  // Matched by index with coins; adding a coin means extending both arrays and the loop's count of
  // 7.
  const float squash[] = {1.0f, 0.5f, 0.8f, 1.0f, 0.35f, 0.9f, 0.6f};
  for (int i = 0; i < 7; ++i) coinDraw(c, coins[i], 22, squash[i]);
  // The vignette comes last so that it darkens stars and coins as well. It starts at 60% of its
  // radius, which for a width of 800 is 360 pixels from the centre.
  c.fill(roundRect(Rect{0, 0, fw, fh}, 0),
         radial(mid, fw * 0.75f, {{0.6f, withAlpha(kBlack, 0.0f)}, {1.0f, withAlpha(kBlack, 0.45f)}}));
  return img;
}

Image logoPicture(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  const Font& f = boldFont();
  const char* name = "JOLLY REELS";
  float size = f.fit(name, 80, fw - 104, 1.0f, 0.86f);
  // Shifted right by 40 to make room for the badge. A name filling the whole fw - 104 runs from x
  // 92 to fw - 12, while the badge spans 4 to 88.
  Shape text = f.text(name, {fw * 0.5f + 40, fh * 0.5f + 2}, size, 1.0f, 0.86f);
  c.glow(text, 16, withAlpha(hex(0xff3fb4), 0.7f));
  // A star badge at the left, tucked under the first letter.
  Vec2 badge{46, fh * 0.5f};
  Material m;
  m.bevel = 10;
  ink(c, star(badge, 42, 32, 12, 0, 3), radial(badge, 42, {{0.0f, hex(0xff7ad8)}, {1.0f, hex(0xc0106a)}}), 2.5f, m);
  ink(c, star(badge, 28, 12, 5, 0, 3), vertical(badge.y - 28, badge.y + 28, kGoldTop, kGoldBottom), 2, m);
  gloss(c, badge + Vec2{-8, -10}, 8, 4, 0.7f);
  // This backing extends the letters by 7, from 92 to 85 at the left, and so overlaps the badge's
  // edge. It must be drawn after the badge and before the title.
  c.fill(grow(text, 7), hex(0x3a0060));
  title(c, text, hex(0xfffbe0), hex(0xffa800), hex(0xc0106a), 3.5f, 4);
  sparkle(c, {fw - 14, 18}, 12, kWhite);
  sparkle(c, {180, fh - 12}, 8, kWhite);
  return img;
}

// The booster's badge in the margin beside the reels: its countdown text wraps inside, with a
// small bolt in the top corner.
Image boosterPanel(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Rect r{3, 3, fw - 3, fh - 4};
  Shape outer = roundRect(r, 14);
  Shape inner = roundRect(Rect{r.x0 + 4, r.y0 + 4, r.x1 - 4, r.y1 - 4}, 10);
  c.shadow(outer, {0, 2}, 2, Color{0, 0, 0, 0.5f});
  c.fill(inner, vertical(r.y0, r.y1, hex(0x0a3a1a), hex(0x031a0a)));
  frameRim(c, outer, inner, hex(0x9aff7a), hex(0x129a3a), r);
  Material m;
  m.bevel = 4;
  Vec2 icon{r.x1 - 10, r.y0 + 10};
  // The pivot (64, 63) is the middle of the bolt's bounds. Scaling about it gives a bolt about 9
  // wide and 15 high, and the move then puts that same point on icon; use the same pivot in both
  // steps.
  Shape bolt = scaled(polygon({{70, 36}, {48, 66}, {62, 66}, {56, 90}, {80, 56}, {66, 56}}), 0.28f, {64, 63});
  bolt = moved(bolt, icon - Vec2{64, 63});
  c.glow(bolt, 4, withAlpha(hex(0xfff04a), 0.7f));
  ink(c, bolt, hex(0xffe83a), 1.0f, m, false);
  return img;
}

Image bigWinPanel(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Vec2 mid{fw * 0.5f, fh * 0.5f};
  // The rays are painted before the panel, which hides their centres, so they show only in the
  // margins. They fade from 42 to 210 pixels from the middle.
  for (int i = 0; i < 20; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 20.0f;
    c.fill(polygon({mid, mid + dirFromTop(a - 0.08f) * 260, mid + dirFromTop(a + 0.08f) * 260}),
           radial(mid, 210, {{0.2f, withAlpha(hex(0xffd86a), 0.55f)}, {1.0f, withAlpha(hex(0xffd86a), 0.0f)}}));
  }
  Rect r{24, 36, fw - 24, fh - 36};
  Shape outer = roundRect(r, 26);
  Shape inner = roundRect(Rect{r.x0 + 9, r.y0 + 9, r.x1 - 9, r.y1 - 9}, 18);
  c.shadow(outer, {0, 3}, 4, Color{0, 0, 0, 0.55f});
  c.fill(inner, vertical(r.y0, r.y1, hex(0x8a1050), hex(0x2a0630)));
  c.fill(inner,
         radial({mid.x, r.y0}, 220, {{0.0f, withAlpha(hex(0xff7ad8), 0.45f)}, {1.0f, withAlpha(hex(0xff7ad8), 0.0f)}}));
  frameRim(c, outer, inner, kGoldTop, kGoldBottom, r);
  for (int i = 0; i < 9; ++i) {
    // Dividing by 8 places the first and last of the nine bulbs exactly 30 from either side. The
    // offset of 4.5 is half the 9-pixel rim, so they sit on its centre line.
    Vec2 q{r.x0 + 30 + (r.width() - 60) * static_cast<float>(i) / 8.0f, r.y0 + 4.5f};
    Material m;
    m.bevel = 3;
    c.glow(circle(q, 2), 5, withAlpha(kWhite, 0.8f));
    c.shade(circle(q, 3), i % 2 == 0 ? kWhite : hex(0xff3fb4), m);
  }
  coinDraw(c, {r.x0 + 4, r.y1 - 2}, 20, 1.0f);
  coinDraw(c, {r.x1 - 4, r.y0 + 4}, 18, 0.6f);
  sparkle(c, {r.x0 + 12, r.y0 - 4}, 12, kWhite);
  sparkle(c, {r.x1 - 20, r.y1 + 6}, 10, kWhite);
  return img;
}

// The free-spin counter's badge in the margin beside the reels: caption over the count.
Image freeSpinsPanel(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Insets, radii and rim match boosterPanel, so both badges have the same outline at equal size.
  Rect r{3, 3, fw - 3, fh - 4};
  Shape outer = roundRect(r, 14);
  Shape inner = roundRect(Rect{r.x0 + 4, r.y0 + 4, r.x1 - 4, r.y1 - 4}, 10);
  c.shadow(outer, {0, 2}, 2, Color{0, 0, 0, 0.5f});
  c.fill(inner, vertical(r.y0, r.y1, hex(0x1a4ac8), hex(0x0a1a5a)));
  frameRim(c, outer, inner, hex(0xa0f6ff), hex(0x1a8ad0), r);
  return img;
}

Image coinPicture(int size) {
  Image img(size, size);
  Canvas c(img);
  float s = static_cast<float>(size);
  // A radius of 0.44 of the size leaves room for the coin's outline: at 48 it reaches 22.3 of the
  // available 24.
  coinDraw(c, {s * 0.5f, s * 0.5f}, s * 0.44f, 1.0f);
  return img;
}

// The spinning coin sequence; frame 0 faces the viewer.
Image fxCoin(int frame, int frames) {
  Image img(48, 48);
  Canvas c(img);
  // frames must be above zero. Frame number frames would equal frame 0, so the sequence loops
  // without a repeated picture. With 8 frames, frame 1 is squashed to 0.71, frame 2 is edge-on and
  // frame 4 looks like frame 0 again.
  float a = 2 * kPi * static_cast<float>(frame) / static_cast<float>(frames);
  coinDraw(c, {24, 24}, 21, std::cos(a));
  return img;
}

}  // namespace slots::art
