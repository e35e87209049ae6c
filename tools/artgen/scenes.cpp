// The big pictures of each machine: backgrounds, the reel frame overlay, the lobby card and the
// fortune wheel.
#include <algorithm>

#include "art.h"
#include "style.h"

namespace slots::art {

namespace {

// Everything below a wavy horizon y = base + amp * sin(...) (two mixed waves).
Shape hill(float base, float amp, float freq, float phase, float width) {
  // The height of the crest at x. The weights add up to 1, so it stays within `amp` of the base,
  // and the second wave's odd ratio of 2.3 hides the repetition. orchardBackground repeats this
  // formula to plant its trees, so change both together.
  auto f = [=](float x) {
    return base - amp * (0.65f * std::sin(x * freq + phase) + 0.35f * std::sin(x * freq * 2.3f + phase * 1.7f));
  };
  // The slope of the crest, term by term the derivative of the function above; it has to follow
  // any change there.
  auto df = [=](float x) {
    return -amp *
           (0.65f * freq * std::cos(x * freq + phase) + 0.35f * freq * 2.3f * std::cos(x * freq * 2.3f + phase * 1.7f));
  };
  // Negative below the crest, which is the inside. Dividing the vertical gap by the slope's length
  // approximates the true distance: 10 units above a slope of 1 gives about 7.1. Without it, edges
  // and bevels would look thicker on steep parts. The bounds start a little above the highest
  // possible crest.
  return {[=](Vec2 p) { return (f(p.x) - p.y) / std::sqrt(1 + df(p.x) * df(p.x)); },
          Rect{0, base - amp * 1.1f, width, 2000}};
}

// Four overlapping puffs over a rounded bar that evens out the underside. `p` is the centre of the
// largest puff, not of the whole cloud, which reaches a little further to the right.
Shape cloud(Vec2 p, float s) {
  return uniteAll({circle(p, 22 * s), circle(p + Vec2{24 * s, 6 * s}, 18 * s), circle(p + Vec2{-24 * s, 7 * s}, 16 * s),
                   circle(p + Vec2{8 * s, -12 * s}, 17 * s),
                   roundRect(Rect{p.x - 38 * s, p.y, p.x + 40 * s, p.y + 22 * s}, 11 * s)});
}

// A repeatable number from 0 to 1 for a seed and an index. Callers add a different constant to the
// theme's seed for each property, so position, size and colour vary independently, and 1000 times
// the variant where a variant needs its own layout.
float rnd(uint32_t seed, int i) {
  return static_cast<float>(hash32(hash32(seed + 0x9E3779B9U) + static_cast<uint32_t>(i)) & 0xffff) / 65535.0f;
}

// A matte material with bevel `b`, for scenery that should not shine like metal.
Material soft(float b) {
  Material m;
  m.bevel = b;
  m.specular = 0.15f;
  return m;
}

// Paints from far to near: sky, sun, clouds, three hills with trees, and grass. `v` indexes tables
// of three entries without a check, so it must be 0, 1 or 2.
void orchardBackground(Canvas& c, const Theme& t, int v) {
  const Color tops[] = {hex(0x5cc6ff), hex(0xff8a5c), hex(0x8fe3d0)};
  const Color bottoms[] = {hex(0xfff4c0), hex(0xffe08a), hex(0xfffbd0)};
  c.fillAll(linear({0, 0}, {0, 330}, {{0.0f, tops[v]}, {1.0f, bottoms[v]}}));
  // Variant 1 hangs the sun low in the middle, to go with its orange sky; 0 puts it high on the
  // right and 2 high on the left.
  Vec2 sun{v == 1 ? 400.0f : (v == 0 ? 620.0f : 160.0f), v == 1 ? 250.0f : 96.0f};
  for (int i = 0; i < 16; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 16.0f;
    // The rays are 900 units long but their paint is clear at 600, so the far ends never show.
    c.fill(polygon({sun, sun + dirFromTop(a - 0.08f) * 900, sun + dirFromTop(a + 0.08f) * 900}),
           radial(sun, 600, {{0.0f, withAlpha(kWhite, 0.22f)}, {1.0f, withAlpha(kWhite, 0.0f)}}));
  }
  c.glow(circle(sun, 44), 90, withAlpha(hex(0xfff2a0), 0.8f));
  Material sunMat = soft(30);
  // High ambient and low diffuse light leave little shading on the disc, so it looks like a source
  // of light and not a lit ball.
  sunMat.ambient = 0.85f;
  sunMat.diffuse = 0.3f;
  c.shade(circle(sun, 46), radial(sun, 50, {{0.0f, hex(0xfffbe0)}, {1.0f, hex(0xffd23a)}}), sunMat);
  for (int i = 0; i < 4; ++i) {
    Vec2 p{80 + 220 * static_cast<float>(i) + 60 * rnd(t.seed + 1000U * static_cast<uint32_t>(v), i),
           60 + 50 * rnd(t.seed + 5, i + v)};
    // Pushes a cloud sideways off the sun, towards the side it is already on. With the sun at 620,
    // a cloud at 560 moves to 470, and every cloud moved this way ends at least 90 units from the
    // sun's centre.
    if (std::fabs(p.x - sun.x) < 120 && std::fabs(p.y - sun.y) < 90) p.x += p.x < sun.x ? -90.0f : 90.0f;
    Shape cl = cloud(p, 0.8f + 0.5f * rnd(t.seed, i + 9));
    c.shadow(cl, {0, 6}, 8, Color{0.2f, 0.3f, 0.5f, 0.15f});
    c.shade(cl, linear({0, p.y - 30}, {0, p.y + 30}, {{0.0f, kWhite}, {1.0f, hex(0xe4eefc)}}), soft(14));
  }
  const Color hills[] = {hex(0x8fd45a), hex(0x5fba3c), hex(0x3f9a2c)};
  // Back to front: the bases drop from 290 to 350 to 410 and the waves get lower and tighter. Each
  // hill is painted over the trees of the one behind it.
  for (int layer = 0; layer < 3; ++layer) {
    float base = 290 + 60 * static_cast<float>(layer);
    Shape h = hill(base, 26 - 4 * static_cast<float>(layer), 0.008f + 0.003f * static_cast<float>(layer),
                   static_cast<float>(v * 2 + layer), 800);
    // Variant 1 mixes some orange into the greens to match its sky.
    Color col = v == 1 ? mix(hills[layer], hex(0xff9a5a), 0.18f) : hills[layer];
    c.shade(h, linear({0, base - 30}, {0, 480}, {{0.0f, lighten(col, 0.15f)}, {1.0f, darken(col, 0.25f)}}), soft(24));
    // Trees stand on each hill's crest line.
    int trees = 3 + layer;
    for (int i = 0; i < trees; ++i) {
      float x = 40 + 720 * rnd(t.seed * 3 + static_cast<uint32_t>(layer + v * 7), i);
      float s = 0.55f + 0.25f * static_cast<float>(layer);
      // The crest height at x, written out with the same base, height, frequency and phase as were
      // passed to hill above. If either side changes alone, trees float or sink.
      float groundY =
          base -
          (26 - 4 * static_cast<float>(layer)) *
              (0.65f * std::sin(x * (0.008f + 0.003f * static_cast<float>(layer)) + static_cast<float>(v * 2 + layer)) +
               0.35f * std::sin(x * (0.008f + 0.003f * static_cast<float>(layer)) * 2.3f +
                                static_cast<float>(v * 2 + layer) * 1.7f));
      // The foot lies 6 units under the crest, so no gap opens beside the trunk on a slope.
      Vec2 base2{x, groundY + 6};
      ink(c, roundRect(Rect{x - 5 * s, groundY - 40 * s, x + 5 * s, groundY + 6}, 3 * s), hex(0x8a5a2a), 1.5f, soft(4),
          false);
      // Three circles joined first, so the ink runs round the whole crown and not round each
      // circle.
      Shape crown = uniteAll({circle(base2 + Vec2{0, -62 * s}, 30 * s), circle(base2 + Vec2{-22 * s, -48 * s}, 22 * s),
                              circle(base2 + Vec2{22 * s, -48 * s}, 22 * s)});
      ink(c, crown, darken(col, 0.05f), 1.8f, soft(18 * s), false);
      for (int k = 0; k < 5; ++k) {
        // Fruit falls within 28 scaled units of the trunk's line and 40 to 80 above the foot,
        // which is the height of the crown. The index mixes layer, tree and fruit to vary the
        // pattern from tree to tree.
        Vec2 f = base2 + Vec2{(rnd(t.seed + 99, i * 7 + k + layer * 31) - 0.5f) * 56 * s,
                              -40 * s - 40 * s * rnd(t.seed + 98, i * 5 + k)};
        Color fruit = (k + i) % 3 == 0 ? hex(0xffb020) : ((k + i) % 3 == 1 ? hex(0xff3040) : hex(0xffe040));
        c.shade(circle(f, 4.5f * s), fruit, soft(4 * s));
      }
    }
  }
  for (int i = 0; i < 60; ++i) {
    // Grass blades along the bottom 50 units, each 18 tall with its tip leaning up to 5 units
    // either way.
    float x = 800 * rnd(t.seed + 400 + 1000U * static_cast<uint32_t>(v), i), y = 430 + 50 * rnd(t.seed + 401, i);
    c.fill(leaf({x, y + 8}, {x + (rnd(t.seed, i) - 0.5f) * 10, y - 10}, 4), withAlpha(hex(0x2f7a22), 0.8f));
  }
}

// Paints water, light shafts, far reef, sand, corals, weeds, bubbles and fish in that order. As in
// the orchard, `v` must be 0, 1 or 2.
void coralBackground(Canvas& c, const Theme& t, int v) {
  const Color tops[] = {hex(0x3fe0e6), hex(0x1a7fd0), hex(0x7a5ad8)};
  const Color bottoms[] = {hex(0x0a5a8a), hex(0x04204e), hex(0x1c1454)};
  c.fillAll([&](Vec2 p) {
    float caustic = fbm(Vec2{p.x * 0.012f, p.y * 0.02f}, t.seed + static_cast<uint32_t>(v), 4);
    // The eighth power leaves only thin bright lines where the sine is near its peak: 0.9 gives
    // 0.43 but 0.5 gives only 0.004. The last factor fades the lines out by y = 300, so light
    // ripples show only near the surface.
    float band = std::pow(std::fabs(std::sin(caustic * 12.0f)), 8.0f) * (1 - clamp01(p.y / 300));
    Color base = mix(tops[v], bottoms[v], clamp01(p.y / 480));
    return mix(base, kWhite, band * 0.18f);
  });
  for (int i = 0; i < 7; ++i) {
    float x = 60 + 110 * static_cast<float>(i) + 40 * rnd(t.seed + 1000U * static_cast<uint32_t>(v), i);
    // Each shaft leans right and widens from 28 to 80 units. Its light is gone at 420, above the
    // shape's lower end at 480, so no hard edge shows.
    c.fill(polygon({{x - 14, 0}, {x + 14, 0}, {x + 90, 480}, {x + 10, 480}}),
           linear({0, 0}, {0, 420}, {{0.0f, withAlpha(kWhite, 0.16f)}, {1.0f, withAlpha(kWhite, 0.0f)}}), Blend::Add,
           6);
  }
  // Far reef silhouettes, then sand, then near corals and weeds.
  c.fill(hill(380, 30, 0.012f, static_cast<float>(v), 800), withAlpha(darken(bottoms[v], 0.2f), 0.7f), Blend::Normal,
         2);
  Shape sand = hill(420, 14, 0.01f, static_cast<float>(v) + 1, 800);
  c.shade(
      sand,
      [&](Vec2 p) {
        // Colour is 60 percent grain and 40 percent depth, so the sand darkens towards the bottom
        // but keeps its texture.
        float n = noise2(p * 0.3f, t.seed);
        return mix(hex(0xf2d9a0), hex(0xd8b070), n * 0.6f + clamp01((p.y - 420) / 60) * 0.4f);
      },
      soft(20));
  const Color corals[] = {hex(0xff6f91), hex(0xff9a4a), hex(0xb46aff), hex(0xff5a6a)};
  for (int i = 0; i < 6; ++i) {
    float x = 30 + 140 * static_cast<float>(i) + 40 * rnd(t.seed + 50 + 1000U * static_cast<uint32_t>(v), i);
    // Adding the variant rotates the colours, so the same place gets another colour in each
    // variant.
    Color col = corals[(i + v) % 4];
    if (i % 2 == 0) {
      // Branching coral: a trunk and forks.
      std::vector<Shape> branches;
      // The sand's crest never lies below 434, so a root at 440, like the fan's at 444, always
      // stands on sand.
      Vec2 root{x, 440};
      for (int b = -2; b <= 2; ++b) {
        // `b` starts at -2, and the 3 keeps the index positive. With five branches per coral, no
        // two branches share an index.
        Vec2 tip = root + Vec2{static_cast<float>(b) * 22, -70 - 20 * rnd(t.seed, i * 5 + b + 3)};
        Vec2 mid = lerp(root, tip, 0.5f) + Vec2{static_cast<float>(b) * 6, 0};
        branches.push_back(tube({root, mid, tip}, {9, 6, 4.5f}));
        branches.push_back(circle(tip, 5.5f));
      }
      // Trunk, forks and tips are inked as one shape; inked one by one, their outlines would cross
      // at the root.
      ink(c, uniteAll(branches), col, 2.0f, soft(6));
    } else {
      // Fan coral: a dotted half disc.
      Vec2 root{x, 444};
      Shape fan = sector(root, 60, -1.3f, 1.3f);
      ink(c, fan, col, 2.0f, soft(12));
      for (int k = 0; k < 7; ++k) {
        float a = -1.1f + 2.2f * static_cast<float>(k) / 6.0f;
        // Ribs spread over 1.1 radians each way, inside the fan's 1.3, and are clipped to it so
        // that no rib crosses the rim.
        c.fill(intersect(segment(root, root + dirFromTop(a) * 58, 2), fan), withAlpha(darken(col, 0.4f), 0.6f));
      }
    }
  }
  for (int i = 0; i < 9; ++i) {
    float x = 20 + 90 * static_cast<float>(i) + 30 * rnd(t.seed + 70 + 1000U * static_cast<uint32_t>(v), i);
    std::vector<Vec2> pts;
    std::vector<float> radii;
    for (int k = 0; k <= 8; ++k) {
      float y = 470 - 18 * static_cast<float>(k);
      // The sine bends the stem, and the weed's index shifts it so that neighbours sway
      // differently. The radius shrinks from 5 at the root to 1.8 at the tip.
      pts.push_back({x + 8 * std::sin(static_cast<float>(k) * 0.9f + static_cast<float>(i)), y});
      radii.push_back(5.0f - 0.4f * static_cast<float>(k));
    }
    ink(c, tube(pts, radii), hex(0x2fbf6a), 1.6f, soft(4), false);
  }
  for (int i = 0; i < 40; ++i) {
    Vec2 p{800 * rnd(t.seed + 90 + 1000U * static_cast<uint32_t>(v), i), 460 * rnd(t.seed + 91, i)};
    // The product of two random numbers favours small values, so most bubbles stay near 2 units
    // and few approach 9.
    float r = 2 + 7 * rnd(t.seed + 92, i) * rnd(t.seed + 93, i);
    c.fill(ring(p, r, 1.4f), withAlpha(kWhite, 0.55f));
    c.fill(circle(p + Vec2{-r * 0.35f, -r * 0.35f}, r * 0.25f), withAlpha(kWhite, 0.7f));
  }
  for (int i = 0; i < 5; ++i) {
    Vec2 p{100 + 150 * static_cast<float>(i), 140 + 120 * rnd(t.seed + 95 + 1000U * static_cast<uint32_t>(v), i)};
    float s = 0.5f + 0.5f * rnd(t.seed + 96, i);
    // The tail's point lies 14 scaled units out, inside the body's 18, so the two join without a
    // gap.
    Shape f = unite(ellipse(p, 18 * s, 8 * s),
                    polygon({p + Vec2{14 * s, 0}, p + Vec2{26 * s, -8 * s}, p + Vec2{26 * s, 8 * s}}));
    c.fill(f, withAlpha(darken(bottoms[v], 0.3f), 0.5f));
  }
}

// Paints nebula, stars, the ringed planet, a small planet and shooting stars in that order. `v`
// picks colours and places from three sets and must be 0, 1 or 2.
void spaceBackground(Canvas& c, const Theme& t, int v) {
  const Color neb1[] = {hex(0x8a2cff), hex(0x1f6aff), hex(0xff2f8a)};
  const Color neb2[] = {hex(0xff3fb4), hex(0x2fffd8), hex(0xffa03a)};
  c.fillAll([&](Vec2 p) {
    Color base = mix(t.skyTop, t.skyBottom, clamp01(p.y / 480));
    float n1 = fbm(Vec2{p.x * 0.004f, p.y * 0.006f}, t.seed + static_cast<uint32_t>(v) * 3, 5);
    float n2 = fbm(Vec2{p.x * 0.007f + 3, p.y * 0.005f}, t.seed + 17 + static_cast<uint32_t>(v) * 3, 5);
    // The thresholds keep only the higher parts of each noise field, which leaves separate clouds
    // with open sky between them. The two fields are stretched differently, so their clouds do not
    // line up.
    float a = smoothstep(0.45f, 0.8f, n1), b = smoothstep(0.5f, 0.85f, n2);
    Color col = mix(base, neb1[v], a * 0.75f);
    col = mix(col, neb2[v], b * 0.55f);
    return col;
  });
  for (int i = 0; i < 320; ++i) {
    Vec2 p{800 * rnd(t.seed + 200 + 1000U * static_cast<uint32_t>(v), i),
           480 * rnd(t.seed + 201 + 1000U * static_cast<uint32_t>(v), i)};
    // One number sets size, opacity and sparkle together. Squaring it keeps most stars small, and
    // about 7 in 100 pass 0.93 and gain a sparkle.
    float b = rnd(t.seed + 202, i);
    c.fill(circle(p, 0.5f + 1.1f * b * b), withAlpha(kWhite, 0.4f + 0.6f * b));
    if (b > 0.93f) sparkle(c, p, 6 + 5 * b, hex(0xcff8ff), 0.9f);
  }
  Vec2 big{v == 0 ? 700.0f : (v == 1 ? 90.0f : 660.0f), v == 2 ? 400.0f : 100.0f};
  float r = v == 2 ? 120.0f : 80.0f;
  const Color planets[] = {hex(0xff7a5a), hex(0x5ad8ff), hex(0xb07aff)};
  // A flat ellipse tilted by 0.3 radians about the planet's centre. The half plane below gets the
  // same tilt, so it cuts the ring along its long axis.
  Shape ringShape = rotatedShape(outline(ellipse(big, r * 1.75f, r * 0.38f), r * 0.14f), -0.3f, big);
  Shape backHalf = rotatedShape(roundRect(Rect{big.x - 400, big.y - 400, big.x + 400, big.y}, 0), -0.3f, big);
  Paint ringPaint =
      radial(big, r * 1.8f, {{0.0f, hex(0xfff0d0, 0.9f)}, {0.8f, hex(0xffc890, 0.85f)}, {1.0f, hex(0xff9a6a, 0.6f)}});
  // The far half of the ring goes down before the planet and the near half after it, so the ring
  // seems to pass round the planet. The order of these steps makes that effect.
  c.fill(intersect(ringShape, backHalf), ringPaint);
  c.glow(circle(big, r), 40, withAlpha(planets[v], 0.4f));
  Paint bands = [&](Vec2 p) {
    // Stripes run across the disc by height, and the noise bends them so they do not look ruled.
    float s = 0.5f + 0.5f * std::sin((p.y - big.y) * 0.09f + 2.0f * noise2(p * 0.02f, t.seed));
    return mix(planets[v], lighten(planets[v], 0.35f), s);
  };
  Material m;
  // A bevel as deep as the radius curves the shading right to the middle, which turns the disc
  // into a ball.
  m.bevel = r;
  m.ambient = 0.35f;
  m.diffuse = 0.8f;
  m.specular = 0.25f;
  c.shade(circle(big, r), bands, m);
  c.fill(subtract(ringShape, backHalf), ringPaint);
  Vec2 small{v == 1 ? 680.0f : 120.0f, v == 0 ? 380.0f : 330.0f};
  c.shade(circle(small, 26), hex(0xffd27a), m);
  for (int i = 0; i < 3; ++i) {
    Vec2 a{800 * rnd(t.seed + 300 + 1000U * static_cast<uint32_t>(v), i), 200 * rnd(t.seed + 301, i)};
    // The bright head is at `a`, and the trail fades to nothing down and to the left.
    Vec2 b = a + Vec2{-90, 50};
    c.fill(segment(a, b, 2.5f),
           linear(a, b, {{0.0f, withAlpha(kWhite, 0.9f)}, {1.0f, withAlpha(hex(0x7df9ff), 0.0f)}}));
  }
}

// Side decorations of the reel frame: one of the machine's own symbols at the foot of each
// margin, below the places the game's buttons and badges take there.
void frameSymbols(Canvas& c, const Theme& t) {
  const int picks[2] = {0, 1};
  // The middles of the margins: the window's rim starts at 106 and ends at 694, which gives 53 and
  // 747.
  const Vec2 spots[2] = {{53, 366}, {747, 366}};
  constexpr float kScale = 0.5f;
  for (int i = 0; i < 2; ++i) {
    // Symbols are drawn about (64, 64). At half scale that point lands at 32, so the shift
    // subtracts 32 and puts it exactly on the spot.
    c.view = Affine::translate(spots[i] - Vec2{64 * kScale, 64 * kScale}) * Affine::scaling(kScale);
    c.glow(circle({64, 64}, 40), 24, withAlpha(t.glow, 0.35f));
    drawSymbol(c, t, picks[i]);
  }
  // Later drawing uses plain picture coordinates, so the view must not stay scaled.
  c.view = Affine{};
}

}  // namespace

// The theme's id selects the scene, and any id other than the two named gets the space scene.
// `variant` goes on unchanged and must be 0 to 2.
Image background(const Theme& t, int variant) {
  Image img(800, 480);
  Canvas c(img);
  std::string id = t.id;
  if (id == "game")
    orchardBackground(c, t, variant);
  else if (id == "game2")
    coralBackground(c, t, variant);
  else
    spaceBackground(c, t, variant);
  // A calm, soft-edged backing where the reel window shows the background, so the symbols stand
  // out from the scenery.
  Color backing = id == "game" ? hex(0xfff8e4, 0.5f) : (id == "game2" ? hex(0x032a4a, 0.4f) : hex(0x07031c, 0.5f));
  // Sits 4 units inside the window that reelFrame cuts out at 120, 90, 680, 390, with a wide soft
  // edge. If the window moves, move this too.
  c.fill(roundRect(Rect{124, 94, 676, 386}, 16), backing, Blend::Normal, 24);
  return img;
}

// Paints a full opaque frame first and cuts the reel window out near the end. Anything that should
// show inside the window must therefore come after the cut, and anything that may spill into it
// must come before.
Image reelFrame(const Theme& t) {
  Image img(800, 480);
  Canvas c(img);
  std::string id = t.id;
  uint32_t seed = t.seed;
  c.fillAll([&](Vec2 p) {
    // For the first machine the noise is stretched 35 times along x, which gives long streaks like
    // wood grain; the others get even blotches.
    float n = id == "game" ? noise2(Vec2{p.x * 0.01f, p.y * 0.35f}, seed) : fbm(p * 0.01f, seed, 3);
    Color base = mix(t.frameMid, t.frameDark, clamp01(std::fabs(p.y - 240) / 240) * 0.6f + 0.2f * n);
    return base;
  });
  // Diagonal sheen over the frame body.
  c.fill(roundRect(Rect{0, 60, 800, 400}, 0),
         linear({0, 60}, {800, 400},
                {{0.0f, withAlpha(kWhite, 0.10f)}, {0.5f, withAlpha(kWhite, 0.0f)}, {1.0f, withAlpha(kWhite, 0.06f)}}));
  // Label and button bars.
  Color bar = darken(t.frameDark, 0.45f);
  c.fill(roundRect(Rect{0, 0, 800, 60}, 0), linear({0, 0}, {0, 60}, {{0.0f, darken(bar, 0.2f)}, {1.0f, bar}}));
  c.fill(roundRect(Rect{0, 400, 800, 480}, 0), linear({0, 400}, {0, 480}, {{0.0f, bar}, {1.0f, darken(bar, 0.3f)}}));
  Material trim;
  trim.bevel = 3;
  for (float y : {58.0f, 400.0f}) c.shade(roundRect(Rect{0, y, 800, y + 4}, 0), t.trim, trim);
  frameSymbols(c, t);
  // The window's rim: a bevelled metal band just outside the window, with lamps.
  Shape rimOuter = roundRect(Rect{106, 76, 694, 398}, 18);
  // The same rectangle is cleared further down. The two must match, or the rim would overlap the
  // opening or leave a strip of frame beside it.
  Shape window = roundRect(Rect{120, 90, 680, 390}, 0);
  c.shadow(rimOuter, {0, 4}, 8, Color{0, 0, 0, 0.5f});
  Material rimMat;
  rimMat.bevel = 8;
  c.shade(subtract(rimOuter, window),
          linear({106, 76}, {694, 398}, {{0.0f, lighten(t.trim, 0.3f)}, {0.5f, t.trim}, {1.0f, t.trimDark}}), rimMat);
  c.fill(outline(rimOuter, 1.5f), inkColor(t.trim));
  for (int i = 0; i < 24; ++i) {
    // Lamps run from 126 to 674 in 23 equal steps. The heights are close to the middle of the
    // rim's top band (76 to 90) and bottom band (390 to 398).
    float x = 126 + 548 * static_cast<float>(i) / 23.0f;
    for (float y : {83.0f, 394.5f}) {
      Color lamp = i % 2 == 0 ? t.accent : lighten(t.glow, 0.3f);
      c.glow(circle({x, y}, 2), 5, withAlpha(lamp, 0.7f));
      c.shade(circle({x, y}, 2.6f), lamp, rimMat);
    }
  }
  // Soft shadow cast into the window's edges, then the window itself cut out.
  c.clearRect(120, 90, 680, 390);
  for (int k = 1; k < 5; ++k) {
    // Lines between the five reels: the 560-unit window splits into 112 each, which puts them at
    // 232, 344, 456 and 568. They are drawn after the cut, which would have erased them.
    float x = 120 + 112 * static_cast<float>(k);
    c.fill(roundRect(Rect{x - 1, 92, x + 1, 388}, 1), linear({0, 90}, {0, 390},
                                                             {{0.0f, withAlpha(t.trim, 0.0f)},
                                                              {0.15f, withAlpha(t.trim, 0.7f)},
                                                              {0.85f, withAlpha(t.trim, 0.7f)},
                                                              {1.0f, withAlpha(t.trim, 0.0f)}}));
  }
  return img;
}

Image lobbyCard(const Theme& t) {
  Image img(240, 300);
  Canvas c(img);
  Shape card = roundRect(Rect{6, 6, 234, 294}, 20);
  c.shadow(card, {0, 4}, 5, Color{0, 0, 0, 0.45f});
  Material rim;
  rim.bevel = 6;
  c.shade(card, linear({0, 0}, {240, 300}, {{0.0f, lighten(t.trim, 0.35f)}, {0.5f, t.trim}, {1.0f, t.trimDark}}), rim);
  Shape inner = roundRect(Rect{14, 14, 226, 286}, 14);
  c.fill(inner, linear({0, 14}, {0, 286}, {{0.0f, t.skyTop}, {1.0f, t.skyBottom}}));
  Vec2 center{120, 118};
  for (int i = 0; i < 12; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 12.0f;
    // Rays are clipped to the inner panel so that they do not run over the metal rim.
    c.fill(
        intersect(polygon({center, center + dirFromTop(a - 0.12f) * 300, center + dirFromTop(a + 0.12f) * 300}), inner),
        radial(center, 160, {{0.0f, withAlpha(kWhite, 0.35f)}, {1.0f, withAlpha(kWhite, 0.0f)}}));
  }
  c.glow(circle(center, 40), 60, withAlpha(t.glow, 0.5f));
  struct Pick {
    int symbol;
    Vec2 at;
    float scale;
  };
  // Drawn in this order, so the large symbol 0 comes last and overlaps the two smaller ones at its
  // sides.
  const Pick picks[] = {{1, {54, 96}, 0.6f}, {2, {186, 96}, 0.6f}, {0, {120, 124}, 0.92f}};
  for (const Pick& p : picks) {
    c.view = Affine::translate(p.at - Vec2{64 * p.scale, 64 * p.scale}) * Affine::scaling(p.scale);
    drawSymbol(c, t, p.symbol);
  }
  c.view = Affine{};
  Shape plate = roundRect(Rect{20, 200, 220, 278}, 12);
  c.fill(plate, withAlpha(darken(t.frameDark, 0.4f), 0.75f));
  c.fill(outline(plate, 2), withAlpha(t.trim, 0.8f));
  const Font& f = boldFont();
  std::string name = t.title;
  // The title is split at its first space, so three words become one and two. Without a space the
  // second line is empty.
  size_t space = name.find(' ');
  std::string first = name.substr(0, space), second = space == std::string::npos ? "" : name.substr(space + 1);
  // Both lines take the smaller of the two fitted sizes, so a long word does not make them uneven.
  float size = std::min(f.fit(first, 34, 180), f.fit(second, 34, 180));
  title(c, f.text(first, {120, 222}, size), kWhite, hex(0xffe27a), inkColor(t.frameDark), 2.6f);
  title(c, f.text(second, {120, 258}, size), kWhite, hex(0xffe27a), inkColor(t.frameDark), 2.6f);
  return img;
}

namespace {

// The fortune wheel in a 360-unit box at the canvas's view.
void drawWheel(Canvas& c, const Theme& t) {
  Vec2 p{180, 180};
  Material metal;
  metal.bevel = 10;
  // The rim's 177 units leave 3 to the edge of the box. The dark disc laid on it is slightly
  // larger than the segments and shows as a thin line round them.
  c.shade(circle(p, 177),
          linear({0, 0}, {360, 360}, {{0.0f, lighten(t.trim, 0.4f)}, {0.5f, t.trim}, {1.0f, t.trimDark}}), metal);
  c.fill(outline(circle(p, 177), 1.5f), inkColor(t.trim));
  c.fill(circle(p, 160), inkColor(t.trim));
  const float step = 2 * kPi / 12;
  for (int i = 0; i < 12; ++i) {
    float mid = step * static_cast<float>(i);
    Color col = i % 2 == 0 ? t.wheelA : t.wheelB;
    // Each segment is centred on its own angle, so segment 0 straddles the top. Twelve is even, so
    // the two colours still alternate where the last meets the first.
    Shape seg = sector(p, 157, mid - step * 0.5f, mid + step * 0.5f);
    Material m;
    m.bevel = 6;
    m.specular = 0.2f;
    c.shade(seg, radial(p, 157, {{0.0f, lighten(col, 0.35f)}, {0.7f, col}, {1.0f, darken(col, 0.2f)}}), m);
  }
  for (int i = 0; i < 12; ++i) {
    float edge = step * (static_cast<float>(i) + 0.5f);
    // Dividers cover the joints between segments. They start at 30, and the hub of radius 34
    // painted later hides their inner ends.
    Shape divider = segment(p + dirFromTop(edge) * 30, p + dirFromTop(edge) * 158, 3.5f);
    c.shade(divider, t.trim, metal);
  }
  c.fill(ring(p, 157, 3), inkColor(t.trim));
  for (int i = 0; i < 24; ++i) {
    // Lamps stand half a segment apart on the middle of the rim: even ones, white, over segment
    // centres, and odd ones, in the accent colour, over dividers.
    Vec2 q = p + dirFromTop(step * 0.5f * static_cast<float>(i)) * 168.5f;
    Color lamp = i % 2 == 0 ? kWhite : t.accent;
    c.glow(circle(q, 3), 6, withAlpha(lamp, 0.8f));
    c.shade(circle(q, 4.5f), lamp, metal);
  }
  c.shadow(circle(p, 34), {0, 3}, 5, Color{0, 0, 0, 0.5f});
  c.shade(circle(p, 34), linear({146, 146}, {214, 214}, {{0.0f, lighten(t.trim, 0.4f)}, {1.0f, t.trimDark}}), metal);
  c.fill(outline(circle(p, 34), 1.5f), inkColor(t.trim));
  Material gem;
  gem.bevel = 8;
  c.shade(star(p, 20, 9, 5, 0, 2), t.accent, gem);
  gloss(c, p + Vec2{-10, -12}, 10, 5, 0.6f);
}

// Puts the symbol's middle, (64, 64) in its own units, on `center`. It leaves the plain view
// behind, so a view set by the caller is lost.
void placeSymbol(Canvas& c, const Theme& t, int symbol, Vec2 center, float scale) {
  c.view = Affine::translate(center - Vec2{64 * scale, 64 * scale}) * Affine::scaling(scale);
  drawSymbol(c, t, symbol);
  c.view = Affine{};
}

// The first symbol with the role wins; a theme without one gets symbol 0.
int symbolWith(const Theme& t, Role role) {
  for (size_t i = 0; i < t.symbols.size(); ++i)
    if (t.symbols[i].role == role) return static_cast<int>(i);
  return 0;
}

// The letter spacing of 0.5 is passed both when the size is fitted and when the text is made, so
// keep the two equal.
void caption(Canvas& c, const char* text, Vec2 at, float size, float maxWidth) {
  const Font& f = boldFont();
  title(c, f.text(text, at, f.fit(text, size, maxWidth, 0.5f), 0.5f), kWhite, hex(0xffe27a), hex(0x1a0a2a), 2.2f, 1.5f);
}

}  // namespace

Image wheelPicture(const Theme& t) {
  Image img(360, 360);
  Canvas c(img);
  drawWheel(c, t);
  return img;
}

// Pictures of the paytable's rule pages: line wins, the scatter's free spins, and the features.
Image rulePicture(const Theme& t, int page) {
  Image img(240, 150);
  Canvas c(img);
  Shape panel = roundRect(Rect{2, 2, 238, 148}, 14);
  c.fill(panel, vertical(2, 148, t.frameMid, darken(t.frameDark, 0.3f)));
  c.fill(outline(panel, 2.5f), t.trim);
  // Page 0 shows a line win and page 1 the scatters; any other number gives the features page.
  if (page == 0) {
    // Symbol indexes for the 3 by 5 sample. Three zeros open the middle row as the winning run,
    // and the theme needs symbols 0 to 5.
    const int rows[3][5] = {{3, 4, 5, 1, 2}, {0, 0, 0, 4, 3}, {2, 5, 1, 3, 4}};
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 5; ++col) {
        Rect cell{30 + 36 * static_cast<float>(col), 21 + 36 * static_cast<float>(r), 64 + 36 * static_cast<float>(col),
                  55 + 36 * static_cast<float>(r)};
        c.fill(roundRect(cell, 5), withAlpha(darken(t.frameDark, 0.5f), 0.8f));
        placeSymbol(c, t, rows[r][col], cell.center(), 0.26f);
        // Dims every cell except the first three of the middle row, so the win stands out. It
        // comes after the symbol because it has to cover it.
        if (r != 1 || col > 2) c.fill(roundRect(cell, 5), withAlpha(darken(t.frameDark, 0.6f), 0.55f));
      }
    Shape line = polyline({{22, 75}, {212, 75}}, 3);
    c.glow(line, 6, withAlpha(t.glow, 0.8f));
    c.fill(line, lighten(t.glow, 0.4f));
    Shape arrow = polygon({{212, 67}, {226, 75}, {212, 83}});
    c.glow(arrow, 5, withAlpha(t.glow, 0.8f));
    c.fill(arrow, lighten(t.glow, 0.4f));
  } else if (page == 1) {
    int scatter = symbolWith(t, Role::Scatter);
    c.glow(ellipse({120, 60}, 90, 30), 20, withAlpha(t.glow, 0.4f));
    for (int i = 0; i < 3; ++i) placeSymbol(c, t, scatter, {56 + 64 * static_cast<float>(i), 60}, 0.5f);
    caption(c, "+10 FREE SPINS", {120, 124}, 22, 200);
  } else {
    struct Item {
      Role role;
      const char* label;
    };
    const Item items[3] = {{Role::Bonus, "WHEEL"}, {Role::Booster, "x2 EXP"}, {Role::Wild, "JACKPOT"}};
    for (int i = 0; i < 3; ++i) {
      // Columns are 76 units apart and captions are limited to 70, so neighbours cannot touch.
      Vec2 at{44 + 76 * static_cast<float>(i), 62};
      c.glow(circle(at, 24), 14, withAlpha(t.glow, 0.35f));
      placeSymbol(c, t, symbolWith(t, items[i].role), at, 0.5f);
      caption(c, items[i].label, {at.x, 124}, 18, 70);
    }
  }
  return img;
}

}  // namespace slots::art

namespace slots::art {

// The coin wheel: eight segments in two alternating golds and teals, segment 0 centred at the
// top (the pointer), no lamps (the game's own lights ring it) and a coin at the hub.
Image coinWheelPicture(int size) {
  Image img(size, size);
  Canvas c(img);
  const float s = static_cast<float>(size);
  // All coordinates below are for a 300-unit wheel, and the view scales them to `size`: at 150
  // everything is halved, line widths included.
  const float k = s / 300.0f;
  c.view = Affine::scaling(k, {0, 0});
  const Vec2 p{150, 150};
  const Color rim = hex(0xd9a441), rimDark = hex(0x7a4f12);
  Material metal;
  metal.bevel = 9;
  c.shade(circle(p, 148), linear({0, 0}, {300, 300}, {{0.0f, lighten(rim, 0.4f)}, {0.5f, rim}, {1.0f, rimDark}}),
          metal);
  c.fill(outline(circle(p, 148), 1.5f), inkColor(rim));
  const Color segments[2] = {hex(0x1f8f8a), hex(0x2b3f9e)};
  const float step = 2 * kPi / 8;
  // Eight segments of 45 degrees. The even count keeps the two colours alternating across the join
  // between segment 7 and segment 0.
  for (int i = 0; i < 8; ++i) {
    const float mid = step * static_cast<float>(i);
    const Color col = segments[i % 2];
    Material m;
    m.bevel = 5;
    m.specular = 0.2f;
    c.shade(sector(p, 136, mid - step * 0.5f, mid + step * 0.5f),
            radial(p, 136, {{0.0f, lighten(col, 0.4f)}, {0.7f, col}, {1.0f, darken(col, 0.25f)}}), m);
  }
  for (int i = 0; i < 8; ++i) {
    const float edge = step * (static_cast<float>(i) + 0.5f);
    // Starts at 26, under the hub of radius 28, and ends 1 unit past the segments, so neither end
    // leaves a gap.
    c.shade(segment(p + dirFromTop(edge) * 26, p + dirFromTop(edge) * 137, 3.0f), rim, metal);
  }
  c.fill(ring(p, 136, 3), inkColor(rim));
  c.shadow(circle(p, 28), {0, 3}, 5, Color{0, 0, 0, 0.5f});
  c.shade(circle(p, 28), linear({122, 122}, {178, 178}, {{0.0f, hex(0xfff0a0)}, {1.0f, hex(0xb07818)}}), metal);
  c.fill(outline(circle(p, 20), 2.0f), withAlpha(hex(0x7a4f12), 0.8f));
  gloss(c, p + Vec2{-8, -10}, 9, 4, 0.6f);
  return img;
}

// A brass peg for the coin wheel's rim.
Image wheelPeg(int size) {
  Image img(size, size);
  Canvas c(img);
  const float s = static_cast<float>(size);
  const Vec2 mid{s * 0.5f, s * 0.5f};
  Material metal;
  // The bevel grows with the peg, about half of its radius of 0.42, so the rounding looks the same
  // at any size. The outline keeps a width of 1.
  metal.bevel = s * 0.2f;
  c.shade(circle(mid, s * 0.42f), linear({0, 0}, {s, s}, {{0.0f, hex(0xfff3c0)}, {1.0f, hex(0x8a5a10)}}), metal);
  c.fill(outline(circle(mid, s * 0.42f), 1.0f), hex(0x3a2008));
  return img;
}

}  // namespace slots::art
