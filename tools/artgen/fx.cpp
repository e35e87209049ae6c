// Effect sequences: the anticipation column, the booster burst, the level-up badge and the
// celebration titles. Every sequence loops: frame 11 leads smoothly back into frame 0.
#include <algorithm>

#include "art.h"
#include "style.h"

namespace slots::art {

namespace {

// Draws single frames of four looping effects, each on a fresh transparent canvas. The frame
// number becomes a phase of one full turn, and motion is tied to that phase or to the fraction of
// the loop that has passed. Scattered sparkles take their places from a seeded hash, so they keep
// their identity from frame to frame. Layers are painted back to front. Where a badge or word
// swells, the canvas view is scaled for it and then reset, so the sparkles added last do not swell
// with it.
float phaseOf(int frame) { return 2 * kPi * static_cast<float>(frame) / static_cast<float>(kAnimFrames); }

// Hashes the seed and index to a repeatable number from 0 to 1, both ends included. Every frame
// asks again with the same arguments, so a sparkle keeps its place and size without any stored
// state.
float unit(uint32_t seed, int i) {
  return static_cast<float>(hash32(hash32(seed) + static_cast<uint32_t>(i)) & 0xffff) / 65535.0f;
}

// Light rays turning round `center`, fading out towards an ellipse of radii (rx, ry) so they never
// end at the picture's edge. They advance one ray spacing per loop, so the loop is seamless.
void rays(Canvas& c, Vec2 center, int count, float rx, float ry, float phase, Color color, float width = 0.5f) {
  // `width` is the lit share of this spacing: at 0.5 each ray is as wide as the gap beside it.
  float step = 2 * kPi / static_cast<float>(count);
  float turn = phase / (2 * kPi) * step;
  // The rays run half as far again as the larger radius, while the paint is already clear at
  // distance 1 of the ellipse, so their straight outer ends stay invisible.
  float reach = std::max(rx, ry) * 1.5f;
  Paint fade = [=](Vec2 p) {
    float d = length(Vec2{(p.x - center.x) / rx, (p.y - center.y) / ry});
    return withAlpha(color, color.a * (1 - smoothstep(0.15f, 1.0f, d)));
  };
  for (int i = 0; i < count; ++i) {
    float a = step * static_cast<float>(i) + turn;
    float hw = step * width * 0.5f;
    c.fill(polygon({center, center + dirFromTop(a - hw) * reach, center + dirFromTop(a + hw) * reach}), fade,
           Blend::Add);
  }
}

// A diagonal band of light crossing `s` from left to right over the loop.
void shimmer(Canvas& c, const Shape& s, float phase, float alpha) {
  Rect b = s.bounds;
  // The band is 56 units across with its slant. At t = 0 it ends 4 units left of the shape, and at
  // t = 1 it starts 100 units right of it, so the jump back to the start happens out of sight.
  float t = phase / (2 * kPi);
  float x = b.x0 - 60 + (b.width() + 160) * t;
  Shape band = polygon({{x, b.y1}, {x + 26, b.y1}, {x + 56, b.y0}, {x + 30, b.y0}});
  c.fill(intersect(band, s), withAlpha(kWhite, alpha), Blend::Normal, 2);
}

// The four colours of one title style. The two face colours go unused for Rainbow, whose face is
// computed per point in fxTitle.
struct TitleColors {
  Color top, bottom, outline, glow;
};

TitleColors titleColors(TitleStyle s) {
  switch (s) {
    case TitleStyle::Gold: return {hex(0xfff8c0), hex(0xffa000), hex(0x6a2000), hex(0xffd040)};
    case TitleStyle::Magenta: return {hex(0xffe0fa), hex(0xff2fb4), hex(0x48003e), hex(0xff5ad8)};
    case TitleStyle::Rainbow: return {kWhite, kWhite, hex(0x2a0a5a), hex(0x9a6aff)};
    case TitleStyle::Cyan: return {hex(0xeaffff), hex(0x1ab8ff), hex(0x002a6a), hex(0x38f3ff)};
    case TitleStyle::Jackpot: return {hex(0xfff0a0), hex(0xff3a1a), hex(0x4a0000), hex(0xffb020)};
  }
  // Reached only by a value outside the listed styles; it still gives a readable white on black.
  return {kWhite, kWhite, kBlack, kWhite};
}

}  // namespace

Image fxAnticipation(int frame) {
  Image img(112, 300);
  Canvas c(img);
  float phase = phaseOf(frame);
  // Swings between 0.5 and 1, brightest at frame 0.
  float pulse = 0.75f + 0.25f * std::cos(phase);
  Shape column = roundRect(Rect{6, 6, 106, 294}, 10);
  c.fill(column, linear({6, 0}, {106, 0},
                        {{0.0f, hex(0xff8a00, 0.45f * pulse)},
                         {0.3f, hex(0xffb000, 0.0f)},
                         {0.7f, hex(0xffb000, 0.0f)},
                         {1.0f, hex(0xff8a00, 0.45f * pulse)}}));
  // Bands of light climbing the column, two per loop.
  for (int k = 0; k < 2; ++k) {
    // The bands sit 150 units apart and climb 150 per loop, so each ends where the other began: 0
    // and 150 become 150 and 0. The added 600 keeps the value positive, because fmod keeps the
    // sign of its first argument.
    float y = std::fmod(
        300.0f - 150.0f * (static_cast<float>(frame) / kAnimFrames) - 150.0f * static_cast<float>(k) + 600.0f, 300.0f);
    c.fill(intersect(roundRect(Rect{6, y - 22, 106, y + 22}, 20), column),
           linear({0, y - 22}, {0, y + 22},
                  {{0.0f, hex(0xffd040, 0.0f)}, {0.5f, hex(0xffd040, 0.3f)}, {1.0f, hex(0xffd040, 0.0f)}}),
           Blend::Add);
  }
  Shape edge = outline(column, 4);
  c.glow(edge, 12, withAlpha(hex(0xffa020), 0.9f * pulse));
  c.fill(edge, withAlpha(hex(0xfff2a0), 0.95f));
  for (int i = 0; i < 16; ++i) {
    float x = 14 + 84 * unit(301, i);
    // One or two whole laps per loop. A fraction would bring the sparkle back to a different
    // height at frame 0.
    float laps = 1.0f + static_cast<float>(i % 2);
    float y =
        std::fmod(300.0f * unit(302, i) - 300.0f * laps * static_cast<float>(frame) / kAnimFrames + 900.0f, 300.0f);
    float size = 3 + 5 * unit(303, i);
    // Two twinkles per loop between 0.2 and 1, shifted by the index so that neighbours do not
    // flash together.
    float twinkle = 0.6f + 0.4f * std::sin(phase * 2 + static_cast<float>(i));
    sparkle(c, {x, y}, size, hex(0xffe080), twinkle);
  }
  return img;
}

Image fxBooster(int frame) {
  Image img(300, 200);
  Canvas c(img);
  float phase = phaseOf(frame);
  Vec2 mid{150, 100};
  rays(c, mid, 16, 150, 100, phase, hex(0x9aff6a, 0.6f));
  float s = 1.0f + 0.05f * std::sin(phase);
  // Everything up to the reset swells by 5 percent about the middle. The star's 92 units grow to
  // 96.6 at most, inside the 100 available above and below.
  c.view = Affine::scaling(s, mid);
  Material m;
  m.bevel = 14;
  // Over a loop the star turns by 2 pi / 16, exactly one of its 16 points, so the end matches the
  // start. The pale star on top uses the same turn to keep its points aligned.
  ink(c, star(mid, 92, 70, 16, phase / 16, 4), radial(mid, 92, {{0.0f, hex(0x6aff8a)}, {1.0f, hex(0x0a9a3a)}}), 3, m);
  c.fill(star(mid, 70, 56, 16, phase / 16, 3),
         radial(mid, 70, {{0.0f, withAlpha(kWhite, 0.35f)}, {1.0f, withAlpha(kWhite, 0.0f)}}));
  const Font& f = boldFont();
  Shape word = f.text("BOOSTER", {150, 74}, f.fit("BOOSTER", 34, 170, 1), 1);
  title(c, word, kWhite, hex(0xd8ffb0), hex(0x063a14), 3);
  Shape times = f.text("x2", {150, 128}, 62, 1);
  c.glow(times, 10, withAlpha(hex(0xfff04a), 0.6f));
  title(c, times, hex(0xfff8c0), hex(0xffa800), hex(0x5a2000), 4);
  shimmer(c, times, phase, 0.55f);
  c.view = Affine{};
  for (int i = 0; i < 6; ++i) {
    float a = static_cast<float>(i) * kPi / 3 + phase / 6;
    float tw = 0.5f + 0.5f * std::sin(phase + static_cast<float>(i) * 1.7f);
    // The sparkles ride an ellipse, which leaves 22 units at the sides and 16 at the top and
    // bottom.
    sparkle(c, mid + Vec2{std::sin(a) * 128, -std::cos(a) * 84}, 6 + 6 * tw, kWhite, tw);
  }
  return img;
}

Image fxLevelUp(int frame) {
  Image img(240, 120);
  Canvas c(img);
  float phase = phaseOf(frame);
  Vec2 mid{120, 60};
  float pulse = 0.5f + 0.5f * std::cos(phase);
  c.fill(ellipse(mid, 118, 52), radial(mid, 118, {{0.0f, hex(0x6af0ff, 0.45f)}, {1.0f, hex(0x6af0ff, 0.0f)}}));
  float s = 1.0f + 0.04f * std::sin(phase);
  c.view = Affine::scaling(s, mid);
  Rect plate{14, 30, 226, 92};
  // The radius is half the plate's height of 62, which makes the ends full half circles. The inner
  // line is inset by 5 and its radius drops by 5 to 26, so the gap stays even round the ends.
  Shape band = roundRect(plate, 31);
  Material m;
  m.bevel = 12;
  ink(c, band, vertical(plate.y0, plate.y1, hex(0x5a8aff), hex(0x2a1ab0)), 2.6f, m);
  c.fill(outline(roundRect(Rect{plate.x0 + 5, plate.y0 + 5, plate.x1 - 5, plate.y1 - 5}, 26), 2),
         withAlpha(hex(0xa0f6ff), 0.8f));
  Shape arrow = polygon({{40, 36}, {58, 56}, {47, 56}, {47, 84}, {33, 84}, {33, 56}, {22, 56}});
  c.glow(arrow, 6, withAlpha(hex(0x9aff6a), 0.6f + 0.4f * pulse));
  ink(c, arrow, vertical(36, 84, hex(0xcaff7a), hex(0x2ac83a)), 1.8f, m, false);
  const Font& f = boldFont();
  // Centred right of the middle to leave room for the arrow: 150 units about x = 136 start at 61,
  // and the arrow's head ends at 58.
  Shape text = f.text("LEVEL UP", {136, 61}, f.fit("LEVEL UP", 34, 150, 1), 1);
  title(c, text, hex(0xfffbe0), hex(0xffc21a), hex(0x2a0a5a), 3);
  shimmer(c, text, phase, 0.6f);
  c.view = Affine{};
  for (int i = 0; i < 10; ++i) {
    float x = 20 + 200 * unit(501, i);
    float y = std::fmod(120.0f * unit(502, i) - 120.0f * static_cast<float>(frame) / kAnimFrames + 240.0f, 120.0f);
    // Zero at the top and bottom edges and 1 halfway, so a sparkle is invisible when it wraps from
    // one edge to the other.
    float fade = std::sin(kPi * y / 120.0f);
    sparkle(c, {x, y}, 3 + 4 * unit(503, i), hex(0xd8ffff), fade);
  }
  return img;
}

Image fxTitle(const char* text, TitleStyle style, int frame) {
  Image img(420, 140);
  Canvas c(img);
  float phase = phaseOf(frame);
  Vec2 mid{210, 70};
  TitleColors col = titleColors(style);
  float pulse = 0.5f + 0.5f * std::cos(phase);
  if (style == TitleStyle::Jackpot) rays(c, mid, 18, 210, 70, phase, hex(0xffd040, 0.55f), 0.45f);
  c.fill(ellipse(mid, 205, 66),
         radial(mid, 205, {{0.0f, withAlpha(col.glow, 0.35f + 0.2f * pulse)}, {1.0f, withAlpha(col.glow, 0.0f)}}));
  const Font& f = boldFont();
  // The width limit leaves room for the swell: 372 * 1.045 is about 389 of the 420 units. The
  // spacing arguments are repeated in the call to text, so change them in both places.
  float size = f.fit(text, 78, 372, 1.5f, 0.9f);
  Shape word = f.text(text, mid, size, 1.5f, 0.9f);
  float s = 1.0f + 0.045f * std::sin(phase);
  c.view = Affine::scaling(s, mid);
  c.glow(word, 14, withAlpha(col.glow, 0.55f + 0.3f * pulse));
  // The face colour changes from point to point here, so this branch paints shadow, outline and
  // face itself, in that order, instead of passing two colours to title.
  if (style == TitleStyle::Rainbow) {
    Rect b = word.bounds;
    c.shadow(grow(word, 4), {0, 3}, 3, Color{0, 0, 0, 0.5f});
    c.fill(grow(word, 4), col.outline);
    Material m;
    m.bevel = 4;
    m.ambient = 0.75f;
    m.diffuse = 0.4f;
    c.shade(
        word,
        [b, phase](Vec2 p) {
          // Hue runs once round the colour circle across the word. 57.3 turns radians into
          // degrees, so the phase shifts it by about 360 degrees per loop and the colours close
          // up.
          float t = (p.x - b.x0) / b.width();
          return mix(hsv(360 * t + phase * 57.3f, 0.75f, 1.0f), kWhite, clamp01((b.y0 + 18 - p.y) / 30) * 0.6f);
        },
        m);
  } else {
    title(c, word, col.top, col.bottom, col.outline, 4, 4);
  }
  shimmer(c, word, phase, 0.6f);
  c.view = Affine{};
  for (int i = 0; i < 8; ++i) {
    Vec2 q{20 + 380 * unit(601 + static_cast<uint32_t>(style), i), 12 + 116 * unit(602, i)};
    // Size and opacity share this value, so a sparkle is smallest exactly when it vanishes.
    float tw = 0.5f + 0.5f * std::sin(phase + static_cast<float>(i) * 2.1f);
    sparkle(c, q, 5 + 8 * tw, kWhite, tw);
  }
  return img;
}

}  // namespace slots::art
