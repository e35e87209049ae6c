// The thirty reel symbols, each drawn in a 128 x 128 design box, and their win animations.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "art.h"
#include "style.h"

namespace slots::art {

namespace {

// Middle of the design box, and also of the 128-pixel pictures, where one unit is one pixel;
// symbolFrame uses it as the pivot of the bounce.
const Vec2 kCenter{64, 64};

// With the bevel as wide as the radius, the rounding of a circle runs from the rim to the centre
// and leaves no flat top. Bodies that aren't circles pass a value near their smaller half-axis or
// below it, such as 26 for the lemon's 42 by 31 ellipse.
Material sphere(float r) {
  Material m;
  m.bevel = r;
  m.ambient = 0.5f;
  m.diffuse = 0.62f;
  m.specular = 0.5f;
  m.shininess = 30;
  return m;
}

Material bevel(float b) {
  Material m;
  m.bevel = b;
  return m;
}

// A lit sphere with a shine: fruit, pearls, planets.
void ball(Canvas& c, Vec2 p, float r, Color base, float line = 2.5f) {
  // The shine's centre lies about 0.55 r up and left, and its longer half-axis is 0.36 r, so it
  // ends by 0.91 r and stays inside the ball at any size.
  ink(c, circle(p, r), base, line, sphere(r));
  gloss(c, p + Vec2{-r * 0.35f, -r * 0.42f}, r * 0.36f, r * 0.22f, 0.8f);
}

// The vein runs from the base to 88% of the way to the tip, bowed slightly sideways by offsetting
// its two control points along the leaf's normal. `base` and `tip` must differ, since the normal
// comes from their difference.
void leafShape(Canvas& c, Vec2 base, Vec2 tip, float width, Color color) {
  ink(c, leaf(base, tip, width), color, 2.2f, bevel(width * 0.4f));
  Vec2 mid = lerp(base, tip, 0.5f);
  Vec2 n = normalized(Vec2{-(tip.y - base.y), tip.x - base.x});
  c.fill(bezier(base, mid + n * 1.5f, mid + n * 1.0f, lerp(base, tip, 0.88f), 1.4f), withAlpha(inkColor(color), 0.6f));
}

// There is no default label, so a compiler can warn when a role is added without a colour. Normal
// leaves the switch and gets the neutral grey.
Color tintOf(Role r) {
  switch (r) {
    case Role::Wild: return hex(0xe8175d);
    case Role::Scatter: return hex(0x7a3cff);
    case Role::Bonus: return hex(0xff6a00);
    case Role::Booster: return hex(0x19b24b);
    case Role::Normal: break;
  }
  return hex(0x888888);
}

// Big "WILD" lettering, the main motif of every wild symbol.
void wildWord(Canvas& c, float y, float size, Color top, Color bottom) {
  // The 112 units offered to the fit leave 8 on either side of the box, enough for the 3.2-unit
  // outline. The 0.5 goes to both font calls, so that the text drawn is the text that was
  // measured.
  const Font& f = boldFont();
  float s = f.fit("WILD", size, 112, 0.5f);
  Shape text = f.text("WILD", Vec2{64, y}, s, 0.5f);
  title(c, text, top, bottom, hex(0x3a0a2a), 3.2f, 2.5f);
}

// --- Sunny Orchard ------------------------------------------------------------------------------

void cherry(Canvas& c) {
  // Both stems meet at (72, 20), where the small knob hides the joint. The cherries come last and
  // cover the lower ends: the left one has its top at y = 61, while its stem runs down to 68.
  Color stem = hex(0x5a8f1e);
  ink(c, bezier({42, 68}, {46, 46}, {58, 30}, {72, 20}, 4.5f), stem, 2.0f, bevel(2), false);
  ink(c, bezier({88, 74}, {86, 50}, {80, 34}, {72, 20}, 4.5f), stem, 2.0f, bevel(2), false);
  leafShape(c, {72, 21}, {108, 16}, 20, hex(0x4cc23a));
  ink(c, circle({72, 20}, 4), hex(0x3f6f15), 1.5f);
  ball(c, {42, 86}, 25, hex(0xe8142b));
  ball(c, {88, 90}, 22, hex(0xd80f30));
}

void lemon(Canvas& c) {
  Vec2 p{62, 70};
  float a = -0.35f;
  // Two small knobs at the ends of the ellipse are blended into it to make the lemon's tips. The
  // turn is applied after the union, so the parts stay lined up.
  Shape body = rotatedShape(
      smoothUnite(ellipse(p, 42, 31), unite(circle(p + Vec2{44, 0}, 6), circle(p - Vec2{44, 0}, 6)), 12), a, p);
  Color yellow = hex(0xffdc2e);
  Paint skin = [yellow](Vec2 q) {
    float n = noise2(q * 0.45f, 5);
    return mix(yellow, hex(0xffb300), 0.25f * n);
  };
  ink(c, body, skin, 2.6f, sphere(26));
  for (int i = 0; i < 14; ++i) {
    // The pores come from a hash of the index, so they land in the same places on every run.
    // Offsets span -30 to 29 and -18 to 17 before the turn; even the far corner lies inside the 42
    // by 31 ellipse, so no clipping is needed.
    uint32_t h = hash32(static_cast<uint32_t>(i) + 40);
    Vec2 q = p + rotated(Vec2{static_cast<float>(h % 60) - 30.0f, static_cast<float>((h >> 8) % 36) - 18.0f}, a);
    c.fill(circle(q, 1.1f), withAlpha(hex(0xc99700), 0.45f));
  }
  gloss(c, p + Vec2{-14, -14}, 18, 8, 0.8f, a);
  leafShape(c, {86, 40}, {112, 20}, 16, hex(0x45b83a));
}

void orange(Canvas& c) {
  Vec2 p{64, 70};
  Paint skin = [](Vec2 q) {
    float n = noise2(q * 0.7f, 9);
    return mix(hex(0xff9a12), hex(0xff7a00), 0.4f * n);
  };
  ink(c, circle(p, 44), skin, 2.6f, sphere(44));
  for (int i = 0; i < 40; ++i) {
    // The square root spreads the dots evenly over the disc instead of crowding them in the
    // middle: a random value of 0.25 gives a radius of 18, so about a quarter of the dots fall
    // within half the 36-unit reach.
    uint32_t h = hash32(static_cast<uint32_t>(i) + 77);
    float ang = static_cast<float>(h % 628) / 100.0f,
          rad = 36.0f * std::sqrt(static_cast<float>((h >> 10) % 1000) / 1000.0f);
    c.fill(circle(p + dirFromTop(ang) * rad, 0.9f), withAlpha(hex(0xc85a00), 0.4f));
  }
  gloss(c, p + Vec2{-15, -17}, 16, 10, 0.85f);
  leafShape(c, {66, 30}, {100, 14}, 18, hex(0x3fae35));
  // Drawn after the leaf, so the little star covers the spot where the leaf is attached.
  ink(c, star({64, 28}, 8, 3.5f, 5, 0.3f, 1.0f), hex(0x2f7d22), 1.5f);
}

void plum(Canvas& c) {
  // Two overlapping circles melt into one body with a shallow dip between them, and the dark curve
  // below follows that dip as the plum's crease.
  Shape body = smoothUnite(circle({50, 72}, 32), circle({78, 72}, 32), 20);
  Paint skin = radial({50, 56}, 60, {{0.0f, hex(0xb15ad6)}, {0.6f, hex(0x7d2fb0)}, {1.0f, hex(0x4d1a7a)}});
  ink(c, body, skin, 2.6f, sphere(30));
  c.fill(bezier({64, 42}, {58, 58}, {60, 80}, {66, 100}, 2.2f), withAlpha(hex(0x3d1060), 0.55f));
  // The body is filled a second time with a lilac that fades to fully transparent, which lays a
  // pale bloom over both skin and crease.
  c.fill(body, radial({46, 60}, 40, {{0.0f, withAlpha(hex(0xe7d0ff), 0.35f)}, {1.0f, withAlpha(hex(0xe7d0ff), 0.0f)}}));
  gloss(c, {44, 56}, 13, 8, 0.8f);
  ink(c, bezier({64, 44}, {64, 34}, {68, 26}, {74, 20}, 4.0f), hex(0x6a4a1e), 1.8f, bevel(2), false);
  leafShape(c, {70, 26}, {100, 26}, 14, hex(0x4cb83a));
}

void grape(Canvas& c) {
  ink(c, bezier({64, 34}, {64, 26}, {60, 18}, {56, 12}, 4.5f), hex(0x6a4a1e), 1.8f, bevel(2), false);
  leafShape(c, {64, 30}, {100, 18}, 22, hex(0x4cb83a));
  leafShape(c, {62, 30}, {30, 20}, 16, hex(0x3fa632));
  const Vec2 berries[] = {{38, 46}, {56, 44}, {74, 44}, {92, 46}, {47, 62}, {65, 61},
                          {83, 62}, {56, 78}, {74, 78}, {65, 94}, {38, 64}, {92, 64}};
  // Painting order, from the top row down, so that lower berries overlap the ones above. Numbers
  // 10 and 11 are the outer berries of the second row and come before 4 to 6 to sit behind them.
  // An index left out here would lose its berry.
  const int order[] = {0, 1, 2, 3, 10, 11, 4, 5, 6, 7, 8, 9};
  for (int i : order) {
    // The shade follows the berry's own index, not its place in the painting order, so berries 0,
    // 3, 6 and 9 are the lighter ones even if the order changes.
    Color col = (i % 3 == 0) ? hex(0x8a3fd6) : hex(0x7533c4);
    ink(c, circle(berries[i], 11.5f), col, 2.2f, sphere(11.5f));
    gloss(c, berries[i] + Vec2{-4, -5}, 4, 2.5f, 0.85f);
  }
}

void melon(Canvas& c) {
  Vec2 p{64, 44};
  float tilt = -0.22f;
  // Lower half of a disc, turned about the shared centre. As the layers differ only in radius,
  // their cut edges fall on one line. Radii 54, 48, 44 and 41 leave a dark rind 6 units wide, then
  // bands of 4 and 3 around the flesh.
  auto disc = [&](float r) { return rotatedShape(sector(p, r, kPi * 0.5f, kPi * 1.5f), tilt, p); };
  ink(c, disc(54), hex(0x2f9b3a), 2.6f, bevel(8));
  c.shade(disc(48), hex(0x9ee06a), bevel(3));
  c.shade(disc(44), hex(0xfff6d8), bevel(3));
  Paint flesh = radial(p, 44, {{0.0f, hex(0xff5a6e)}, {1.0f, hex(0xf0203e)}});
  c.shade(disc(41), flesh, bevel(10));
  const Vec2 seeds[] = {{44, 58}, {64, 64}, {84, 58}, {54, 76}, {74, 77}, {64, 50}, {36, 46}, {92, 46}};
  for (const Vec2& s : seeds) {
    // Seeds are listed for an untilted slice and turned with it. Each one then points away from
    // the centre, 4 units to either side of its position, so a seed must not sit exactly on `p`,
    // where there is no direction.
    Vec2 q = p + rotated(s - p, tilt);
    Vec2 dir = normalized(q - p);
    ink(c, leaf(q - dir * 4, q + dir * 4, 5), hex(0x2a1a1a), 0.8f, bevel(2), false);
  }
  gloss(c, p + rotated(Vec2{-22, 14}, tilt), 12, 4, 0.55f, tilt + 0.5f);
}

void starScatter(Canvas& c) {
  // The centre is above the middle of the box to leave room for the ribbon: the two lower tips end
  // near y = 93, and the ribbon starts at 100.5.
  Vec2 p{64, 54};
  c.glow(circle(p, 30), 30, withAlpha(hex(0xffe36e), 0.7f));
  Shape s = star(p, 48, 21, 5, 0, 6);
  ink(c, s, radial({52, 40}, 60, {{0.0f, hex(0xfff07a)}, {1.0f, hex(0xffa800)}}), 3.0f, bevel(14));
  c.shade(star(p, 24, 11, 5, 0, 3), hex(0xfff6b0), bevel(6));
  gloss(c, {50, 36}, 10, 5, 0.8f);
  sparkle(c, {20, 26}, 9, hex(0xfff3a0));
  sparkle(c, {108, 30}, 7, hex(0xfff3a0));
  roleBanner(c, "SCATTER", tintOf(Role::Scatter));
}

void wildOrchard(Canvas& c) {
  Vec2 p{64, 64};
  c.glow(circle(p, 40), 20, withAlpha(hex(0xffd34a), 0.6f));
  // Fourteen points with an inner radius close to the outer one read as a sunburst badge rather
  // than a star. The disc, fruit and lettering are then stacked on it in that order.
  ink(c, star(p, 54, 44, 14, 0, 3), radial(p, 54, {{0.0f, hex(0xff4f9a)}, {1.0f, hex(0xd4146a)}}), 2.8f, bevel(10));
  c.shade(circle(p, 38), radial({56, 52}, 48, {{0.0f, hex(0xffa640)}, {1.0f, hex(0xff6a10)}}), sphere(40));
  ball(c, {40, 30}, 9, hex(0xe8142b), 1.8f);
  ball(c, {88, 30}, 8, hex(0xffb000), 1.8f);
  wildWord(c, 66, 40, hex(0xfff7b0), hex(0xffc21a));
  sparkle(c, {100, 96}, 8, kWhite);
}

void clover(Canvas& c) {
  Vec2 p{64, 52};
  ink(c, bezier({66, 60}, {70, 80}, {80, 92}, {92, 100}, 5.0f), hex(0x2f8f2a), 2.0f, bevel(2), false);
  for (int i = 0; i < 4; ++i) {
    // The hearts sit on the diagonals at 45, 135, 225 and 315 degrees, and the same angle turns
    // the heart itself so that it faces outwards. With four leaves and two alternating greens,
    // neighbours always differ.
    float ang = kPi * 0.5f * static_cast<float>(i) + kPi * 0.25f;
    Vec2 q = p + dirFromTop(ang) * 20;
    ink(c, heart(q, 24, ang), (i % 2 == 0) ? hex(0x3ecf4a) : hex(0x31bb40), 2.4f, bevel(10));
    c.fill(segment(p + dirFromTop(ang) * 6, p + dirFromTop(ang) * 24, 1.6f), withAlpha(hex(0x1d6b22), 0.5f));
  }
  gloss(c, {50, 34}, 7, 4, 0.7f);
  gloss(c, {78, 34}, 6, 3.5f, 0.6f);
  roleBanner(c, "BOOST", tintOf(Role::Booster));
}

void chest(Canvas& c) {
  Color wood = hex(0xb0602a), gold = hex(0xffc933);
  c.glow(ellipse({64, 52}, 30, 8), 18, withAlpha(hex(0xfff08a), 0.8f));
  // The ellipse is cut flat at y = 56 to give a domed lid. The body starts at 54, and the gold
  // strip from 52 to 60 hides the overlap, so these three heights belong together.
  Shape lid = intersect(ellipse({64, 56}, 44, 30), roundRect(Rect{0, 0, 128, 56}, 0));
  Shape body = roundRect(Rect{20, 54, 108, 100}, 6);
  Paint planks = [wood](Vec2 q) {
    // Sampling the noise about eleven times more finely in y than in x stretches it into long
    // horizontal streaks, which read as wood grain.
    float grain = noise2(Vec2{q.x * 0.08f, q.y * 0.9f}, 3);
    return mix(wood, darken(wood, 0.3f), grain * 0.6f);
  };
  ink(c, body, planks, 2.6f, bevel(6));
  ink(c, lid, planks, 2.6f, bevel(8));
  for (float x : {34.0f, 86.0f}) {
    // The straps are taller than the chest and take their outline from the clip against lid and
    // body together. At x = 34, for instance, the lid's edge is near y = 34, so the part of the
    // strap from 20 down to there is cut away.
    ink(c, intersect(roundRect(Rect{x, 20, x + 9, 100}, 1), unite(lid, body)), gold, 1.6f, bevel(3), false);
  }
  ink(c, roundRect(Rect{20, 52, 108, 60}, 2), gold, 1.6f, bevel(3), false);
  ink(c, roundRect(Rect{54, 50, 74, 74}, 4), gold, 2.0f, bevel(4));
  c.fill(unite(circle({64, 59}, 3.2f), polygon({{62, 60}, {66, 60}, {67, 68}, {61, 68}})), hex(0x4a2408));
  ball(c, {28, 46}, 7, gold, 1.5f);
  ball(c, {100, 48}, 6, gold, 1.5f);
  sparkle(c, {96, 24}, 8, hex(0xfff6c0));
  roleBanner(c, "BONUS", tintOf(Role::Bonus));
}

// --- Coral Deep ---------------------------------------------------------------------------------

void shell(Canvas& c) {
  Vec2 p{64, 100};
  float r = 62;
  // The fan is a sector with nine circles along its rim. They are 0.3 radians apart at radius 54,
  // about 16.1 units between centres, so circles 17 wide just overlap and form a closed scalloped
  // edge.
  std::vector<Shape> parts{sector(p, r - 6, -1.2f, 1.2f)};
  for (int i = 0; i <= 8; ++i) {
    float a = -1.2f + 2.4f * static_cast<float>(i) / 8.0f;
    parts.push_back(circle(p + dirFromTop(a) * (r - 8), 8.5f));
  }
  Shape fan = uniteAll(parts);
  Paint pearl = radial({64, 60}, 60, {{0.0f, hex(0xffe2cf)}, {0.7f, hex(0xffa58e)}, {1.0f, hex(0xff7e78)}});
  ink(c, polygon({{44, 96}, {84, 96}, {92, 112}, {36, 112}}), hex(0xff9a86), 2.4f, bevel(5));
  ink(c, fan, pearl, 2.6f, bevel(14));
  for (int i = 0; i < 8; ++i) {
    // Grooves also step by 0.3 radians but start at -1.05, halfway between the scallops at -1.2
    // and -0.9, so they run into the notches. They are clipped to the fan because they are longer
    // than the fan is deep there.
    float a = -1.05f + 2.1f * static_cast<float>(i) / 7.0f;
    Shape rib = segment(p + dirFromTop(a) * 10, p + dirFromTop(a) * (r - 4), 2.2f);
    c.fill(intersect(rib, fan), withAlpha(hex(0xc2545a), 0.55f));
  }
  gloss(c, {48, 52}, 14, 7, 0.6f);
}

void starfish(Canvas& c) {
  Vec2 p{64, 64};
  float rot = 0.12f;
  Shape s = star(p, 56, 24, 5, rot, 10);
  ink(c, s, radial({58, 56}, 56, {{0.0f, hex(0xffa070)}, {1.0f, hex(0xf2503a)}}), 2.8f, bevel(16));
  for (int arm = 0; arm < 5; ++arm) {
    // Uses the star's own rotation, so the dots follow the middle of the arms; change `rot` and
    // both turn together. The dots shrink outwards, from a radius of 2.64 at distance 14 to 1.8 at
    // distance 35.
    float a = rot + 2 * kPi * static_cast<float>(arm) / 5.0f;
    for (float d : {14.0f, 25.0f, 35.0f})
      c.shade(circle(p + dirFromTop(a) * d, 3.2f - d * 0.04f), hex(0xffd7a8), bevel(2));
  }
  c.shade(circle(p, 4), hex(0xffd7a8), bevel(2));
  gloss(c, {50, 44}, 10, 5, 0.6f);
}

void fish(Canvas& c) {
  Color orange = hex(0xff7b12);
  Shape body = ellipse({56, 64}, 40, 28);
  Shape tail = grow(polygon({{86, 64}, {116, 40}, {110, 64}, {116, 88}}), 3);
  Shape dorsal = leaf({40, 42}, {80, 40}, 18);
  Shape belly = leaf({46, 88}, {70, 90}, 12);
  // Tail and fins go down before the body, which then hides where they are attached.
  ink(c, tail, orange, 2.5f, bevel(6));
  ink(c, dorsal, hex(0xff9020), 2.5f, bevel(5));
  ink(c, belly, hex(0xff9020), 2.5f, bevel(5));
  ink(c, body, radial({46, 54}, 48, {{0.0f, hex(0xffa040)}, {1.0f, hex(0xff6a00)}}), 2.6f, sphere(26));
  for (float x : {40.0f, 66.0f}) {
    Shape band = intersect(body, roundRect(Rect{x - 6, 20, x + 6, 108}, 5));
    // A copy grown by 1.2 units is painted first and shows as a dark border around the white band.
    // It also reaches slightly past the body's edge, onto the outline already drawn there.
    c.fill(grow(band, 1.2f), withAlpha(hex(0x2a1408), 0.9f));
    c.shade(band, kWhite, bevel(3));
  }
  Shape tailBand = intersect(tail, roundRect(Rect{92, 20, 99, 108}, 3));
  c.shade(tailBand, kWhite, bevel(2));
  ink(c, circle({30, 58}, 7.5f), kWhite, 1.6f, sphere(7.5f), false);
  c.fill(circle({29, 58}, 4.2f), hex(0x101020));
  c.fill(circle({27.5f, 56.5f}, 1.5f), kWhite);
  c.fill(bezier({17, 70}, {20, 74}, {24, 74}, {27, 72}, 1.8f), hex(0x5a2400));
  gloss(c, {50, 48}, 14, 5, 0.6f);
}

void crab(Canvas& c) {
  Color red = hex(0xf0453a);
  for (int side = -1; side <= 1; side += 2) {
    // Multiplying the horizontal offsets from x = 64 by -1 or 1 mirrors the limbs and eyes. The
    // body is drawn after the loop, so it covers the inner ends of legs, arms and eye stalks.
    auto sx = static_cast<float>(side);
    for (int i = 0; i < 3; ++i) {
      float y = 72 + 8 * static_cast<float>(i);
      ink(c, bezier({64 + sx * 24, y}, {64 + sx * 40, y - 4}, {64 + sx * 48, y + 6}, {64 + sx * 52, y + 16}, 5.0f), red,
          2.0f, bevel(2.5f), false);
    }
    ink(c, bezier({64 + sx * 24, 66}, {64 + sx * 34, 56}, {64 + sx * 38, 50}, {64 + sx * 40, 42}, 7.0f), red, 2.0f,
        bevel(3), false);
    Vec2 claw{64 + sx * 42, 32};
    // The wedge cut from the disc has its point at the claw's centre and opens upwards and
    // outwards, which leaves two pincers joined at the bottom.
    Shape pincer = subtract(circle(claw, 15), polygon({claw, claw + Vec2{sx * 4, -20}, claw + Vec2{sx * 20, -10}}));
    ink(c, pincer, red, 2.4f, bevel(8));
    // This offset is deliberately free of `sx`: the shine stays at the upper left of both claws,
    // as the light comes from one side.
    gloss(c, claw + Vec2{-5, -2}, 4, 2.5f, 0.6f);
    ink(c, segment({64 + sx * 9, 56}, {64 + sx * 12, 40}, 3.5f), red, 1.6f, bevel(1.5f), false);
    ink(c, circle({64 + sx * 12, 38}, 6.5f), kWhite, 1.6f, sphere(6.5f), false);
    c.fill(circle({64 + sx * 12.5f, 38.5f}, 3.2f), hex(0x101020));
    c.fill(circle({64 + sx * 11.5f, 37.2f}, 1.1f), kWhite);
  }
  ink(c, ellipse({64, 74}, 36, 24), radial({56, 64}, 44, {{0.0f, hex(0xff7a5a)}, {1.0f, hex(0xe02a22)}}), 2.6f,
      sphere(22));
  c.fill(bezier({54, 80}, {60, 86}, {68, 86}, {74, 80}, 2.2f), hex(0x5a0a08));
  gloss(c, {52, 64}, 10, 5, 0.6f);
  c.fill(circle({46, 78}, 3), withAlpha(hex(0xff9aa0), 0.7f));
  c.fill(circle({82, 78}, 3), withAlpha(hex(0xff9aa0), 0.7f));
}

void seahorse(Canvas& c) {
  // The spine and the radii are matched by index, eleven of each, so a point added to one list
  // needs a partner in the other. The last five points curl the tail while the tube narrows from 7
  // to 3.
  std::vector<Vec2> spine{{66, 30},  {74, 42},  {78, 56},  {76, 70}, {68, 82}, {62, 94},
                          {64, 104}, {72, 108}, {78, 102}, {75, 96}, {70, 97}};
  std::vector<float> radii{14, 13, 16, 16, 13, 9.5f, 7, 5.5f, 4.5f, 3.5f, 3};
  Shape body = tube(spine, radii);
  Shape snout = segment({60, 30}, {36, 38}, 9);
  Shape fin = leaf({88, 52}, {100, 80}, 16);
  ink(c, fin, hex(0xff9a3a), 2.2f, bevel(5));
  for (float y : {24.0f, 40.0f, 56.0f})
    ink(c, star({80 + (y - 24) * 0.1f, y}, 7, 3, 3, 1.0f, 1), hex(0xff9a3a), 1.6f, bevel(2), false);
  // Snout and body are blended into a single shape before inking; inked one by one, they would
  // show an outline across the face.
  Shape all = smoothUnite(body, smoothUnite(snout, circle({34, 38}, 5), 4), 6);
  ink(c, all, radial({62, 44}, 70, {{0.0f, hex(0xffe070)}, {1.0f, hex(0xff9a10)}}), 2.6f, bevel(12));
  for (int i = 0; i < 5; ++i) {
    float y = 50 + 9 * static_cast<float>(i);
    // The stripes are clipped to the body alone, at heights 50 to 86 in steps of 9, because their
    // ends go beyond its narrower parts.
    c.fill(intersect(bezier({56, y}, {64, y + 3}, {72, y + 3}, {84, y - 2}, 1.8f), body),
           withAlpha(hex(0xb25a00), 0.55f));
  }
  ink(c, circle({64, 30}, 5), kWhite, 1.4f, sphere(5), false);
  c.fill(circle({63, 30}, 2.6f), hex(0x101020));
  c.fill(circle({62.2f, 29.2f}, 0.9f), kWhite);
  gloss(c, {62, 22}, 7, 3.5f, 0.6f);
}

void turtle(Canvas& c) {
  Color skin = hex(0x8ad95a);
  Vec2 p{64, 66};
  // Flippers, tail and head are all painted before the shell, which covers the places where they
  // join it.
  for (int side = -1; side <= 1; side += 2) {
    auto sx = static_cast<float>(side);
    ink(c, leaf({64 + sx * 24, 48}, {64 + sx * 56, 32}, 20), skin, 2.4f, bevel(6));
    ink(c, leaf({64 + sx * 24, 86}, {64 + sx * 48, 104}, 16), skin, 2.4f, bevel(5));
  }
  ink(c, polygon({{58, 96}, {70, 96}, {64, 110}}), skin, 2.0f, bevel(3));
  ink(c, circle({64, 24}, 13), skin, 2.4f, sphere(13));
  for (int side = -1; side <= 1; side += 2) {
    c.fill(circle({64 + static_cast<float>(side) * 5.5f, 21}, 3), hex(0x101020));
    c.fill(circle({64 + static_cast<float>(side) * 5.5f - 1, 20}, 1), kWhite);
  }
  c.fill(bezier({59, 28}, {62, 31}, {66, 31}, {69, 28}, 1.6f), hex(0x2a5a1a));
  Shape shellShape = ellipse(p, 38, 33);
  ink(c, shellShape, radial({54, 54}, 50, {{0.0f, hex(0x4fc06a)}, {1.0f, hex(0x1d7a44)}}), 2.6f, sphere(30));
  std::vector<Vec2> hexPts;
  // Six corners at 60-degree steps from the top, 14 units from the centre. They serve twice: for
  // the middle plate and as the starting points of the seams.
  for (int i = 0; i < 6; ++i) hexPts.push_back(p + dirFromTop(kPi / 3 * static_cast<float>(i)) * 14);
  Shape center = polygon(hexPts);
  c.fill(outline(center, 2.2f), withAlpha(hex(0x0f4a28), 0.7f));
  for (int i = 0; i < 6; ++i) {
    Vec2 a = hexPts[static_cast<size_t>(i)];
    // Each seam continues the line from the centre through a corner, out to 14 * 2.6 = 36.4 units.
    // The shell is only 33 high from its centre, so the clip is needed at the top and bottom.
    c.fill(intersect(segment(a, p + (a - p) * 2.6f, 2.2f), shellShape), withAlpha(hex(0x0f4a28), 0.7f));
  }
  c.fill(outline(ellipse(p, 32, 27), 2.0f), withAlpha(hex(0x0f4a28), 0.5f));
  gloss(c, {50, 50}, 12, 6, 0.55f);
}

void pearlScatter(Canvas& c) {
  Vec2 p{64, 58};
  // The shell is split into a back above y = 66 and a front below y = 70 so the pearl can be
  // painted between them. The pearl reaches down to y = 85, and the front lip hides that lower
  // part.
  Shape back = intersect(ellipse({64, 62}, 52, 40), roundRect(Rect{0, 0, 128, 66}, 0));
  Shape front = intersect(ellipse({64, 70}, 54, 26), roundRect(Rect{0, 70, 128, 128}, 0));
  ink(c, back, radial({64, 40}, 60, {{0.0f, hex(0xffd6e6)}, {1.0f, hex(0xff8fb4)}}), 2.6f, bevel(10));
  for (int i = 0; i < 7; ++i) {
    float a = -1.2f + 2.4f * static_cast<float>(i) / 6.0f;
    c.fill(intersect(segment({64, 66}, Vec2{64, 66} + dirFromTop(a) * 60, 2.0f), back), withAlpha(hex(0xd0507a), 0.4f));
  }
  c.glow(circle(p, 26), 22, withAlpha(hex(0xc8f0ff), 0.8f));
  Paint nacre = [p](Vec2 q) {
    // Distance from a point up and left of the centre drives both hue and strength: pure white at
    // that point, then a pale tint that drifts from magenta through pink towards the far rim, with
    // noise breaking up the rings.
    float t = length(q - (p + Vec2{-10, -10})) / 40.0f;
    float hue = 300 + 80 * t + 20 * noise2(q * 0.15f, 4);
    return mix(kWhite, hsv(hue, 0.35f, 1.0f), clamp01(t));
  };
  ink(c, circle(p, 27), nacre, 2.2f, sphere(27));
  gloss(c, p + Vec2{-9, -10}, 9, 6, 0.95f);
  ink(c, front, radial({64, 72}, 56, {{0.0f, hex(0xffc2d8)}, {1.0f, hex(0xf7709e)}}), 2.6f, bevel(8));
  sparkle(c, {92, 36}, 9, kWhite);
  sparkle(c, {30, 34}, 6, kWhite);
  roleBanner(c, "SCATTER", tintOf(Role::Scatter));
}

void tridentWild(Canvas& c) {
  Vec2 p{64, 64};
  c.shade(circle(p, 50), radial({50, 46}, 66, {{0.0f, hex(0x3fe0e8)}, {1.0f, hex(0x0a6d9a)}}), sphere(50));
  c.fill(outline(circle(p, 50), 3), hex(0xffd34a));
  // Shaft, crossbar, prongs and points are united first, so the outline follows the whole trident
  // and no lines appear where the parts cross.
  std::vector<Shape> parts{
      segment({64, 30}, {64, 116}, 8),
      segment({36, 48}, {92, 48}, 7),
      segment({64, 48}, {64, 14}, 7),
      bezier({38, 50}, {34, 40}, {34, 30}, {36, 18}, 6),
      bezier({90, 50}, {94, 40}, {94, 30}, {92, 18}, 6),
      polygon({{64, 2}, {73, 18}, {55, 18}}),
      polygon({{36, 8}, {44, 22}, {29, 22}}),
      polygon({{92, 8}, {99, 22}, {84, 22}}),
  };
  ink(c, uniteAll(parts), linear({40, 0}, {90, 120}, {{0.0f, hex(0xfff0a0)}, {1.0f, hex(0xe08a00)}}), 2.6f, bevel(4));
  wildWord(c, 82, 38, hex(0xfffbe0), hex(0xffc21a));
}

void compassBooster(Canvas& c) {
  Vec2 p{64, 54};
  ink(c, circle(p, 44), linear({30, 10}, {100, 100}, {{0.0f, hex(0xffe27a)}, {1.0f, hex(0xc07a10)}}), 2.6f, sphere(44));
  c.shade(circle(p, 36), radial({56, 46}, 44, {{0.0f, hex(0xfffdf2)}, {1.0f, hex(0xd9e8ef)}}), bevel(4));
  for (int i = 0; i < 16; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 16.0f;
    // Every fourth tick is 8 units long instead of 4. All of them end at radius 33, so the longer
    // ones grow towards the centre and the outer edge stays even.
    float len = i % 4 == 0 ? 8.0f : 4.0f;
    c.fill(segment(p + dirFromTop(a) * (33 - len), p + dirFromTop(a) * 33, 1.6f), hex(0x3a4a5a));
  }
  float rot = 0.5f;
  // Both needle halves share the two side points 6 units from the centre, so they meet without a
  // gap at any `rot`. The ball is drawn last and covers the middle of the joint.
  Shape north =
      polygon({p + dirFromTop(rot) * 30, p + dirFromTop(rot + kPi / 2) * 6, p + dirFromTop(rot - kPi / 2) * 6});
  Shape south =
      polygon({p + dirFromTop(rot + kPi) * 30, p + dirFromTop(rot + kPi / 2) * 6, p + dirFromTop(rot - kPi / 2) * 6});
  ink(c, south, hex(0xf0f4f8), 1.4f, bevel(3), false);
  ink(c, north, hex(0xff3a3a), 1.4f, bevel(3), false);
  ball(c, p, 5, hex(0xffc933), 1.4f);
  gloss(c, {46, 30}, 12, 6, 0.5f);
  roleBanner(c, "BOOST", tintOf(Role::Booster));
}

void anchorBonus(Canvas& c) {
  Paint steel = linear({30, 10}, {100, 110}, {{0.0f, hex(0xb9d4ea)}, {0.5f, hex(0x6e8fb0)}, {1.0f, hex(0x3d5a7a)}});
  // The curved arms are the part of a ring below y = 62, with a triangle at each end as the fluke.
  // Everything is united before inking to get one outline, and the rope is then painted across the
  // finished steel.
  std::vector<Shape> parts{
      ring({64, 16}, 8, 6),
      segment({64, 24}, {64, 96}, 10),
      segment({38, 38}, {90, 38}, 8),
      circle({36, 38}, 6),
      circle({92, 38}, 6),
      intersect(ring({64, 58}, 38, 9), roundRect(Rect{0, 62, 128, 128}, 0)),
      polygon({{18, 66}, {34, 52}, {36, 72}}),
      polygon({{110, 66}, {94, 52}, {92, 72}}),
  };
  ink(c, uniteAll(parts), steel, 2.6f, bevel(4));
  c.fill(bezier({56, 30}, {40, 50}, {86, 60}, {66, 80}, 3.5f), hex(0xc9a26a));
  roleBanner(c, "BONUS", tintOf(Role::Bonus));
}

// --- Star Voyage --------------------------------------------------------------------------------

void moon(Canvas& c) {
  Vec2 p{60, 64};
  // A smaller circle, shifted to the right and slightly up, is taken out of the large one; what is
  // left is the crescent, about 35 units at its thickest.
  Shape crescent = rotatedShape(subtract(circle(p, 48), circle(p + Vec2{26, -6}, 40)), -0.25f, p);
  c.glow(crescent, 16, withAlpha(hex(0xfff2a0), 0.6f));
  ink(c, crescent, radial({40, 50}, 70, {{0.0f, hex(0xfff6c2)}, {1.0f, hex(0xffc83a)}}), 2.6f, bevel(12));
  // Positions and sizes are matched by index, and the loop below counts to five, so all three have
  // to change together.
  const Vec2 craters[] = {{30, 60}, {40, 88}, {26, 80}, {52, 104}, {34, 40}};
  const float sizes[] = {6, 5, 3.5f, 4, 3};
  for (int i = 0; i < 5; ++i) {
    Shape crater = intersect(circle(craters[i], sizes[i]), crescent);
    c.fill(crater, withAlpha(hex(0xd89a20), 0.55f));
    // A thin light rim, moved 0.8 units down and right, catches the light on the far side and
    // makes the crater look sunken. It is clipped like the crater, so nothing spills past the
    // crescent.
    c.fill(intersect(outline(circle(craters[i] + Vec2{0.8f, 0.8f}, sizes[i]), 1.2f), crescent),
           withAlpha(hex(0xfff8d8), 0.5f));
  }
  sparkle(c, {96, 36}, 9, hex(0xfff6c2));
  sparkle(c, {104, 84}, 6, hex(0xfff6c2));
}

void planet(Canvas& c) {
  Vec2 p{64, 64};
  float tilt = -0.35f;
  Shape ringShape = rotatedShape(outline(ellipse(p, 58, 17), 7), tilt, p);
  // A half-plane box turned by the same tilt about the same centre, so it divides the ring along
  // its long axis. The far half is painted before the planet and the near half after it, which
  // makes the ring pass around the globe.
  Shape backHalf = rotatedShape(roundRect(Rect{0, 0, 128, 64}, 0), tilt, p);
  Paint ringPaint = linear({6, 64}, {122, 64}, {{0.0f, hex(0xffe6a8)}, {0.5f, hex(0xffb46a)}, {1.0f, hex(0xffe6a8)}});
  ink(c, intersect(ringShape, backHalf), ringPaint, 2.0f, bevel(3), false);
  Paint bands = [p](Vec2 q) {
    // One cycle of stripes takes 2π / 0.18, about 35 units, so the 68-unit globe shows nearly two.
    // The noise is added to the phase and makes the stripe edges wavy.
    float v = (q.y - p.y) * 0.18f + 1.2f * noise2(q * 0.08f, 12);
    float s = 0.5f + 0.5f * std::sin(v);
    return mix(hex(0xff6f91), hex(0xffb35a), s);
  };
  ink(c, circle(p, 34), bands, 2.6f, sphere(34));
  gloss(c, p + Vec2{-12, -14}, 11, 6, 0.7f);
  Shape frontHalf = subtract(ringShape, backHalf);
  // The near half gets its outline by hand: a grown copy in the ink of the ring's middle colour,
  // with no shadow cast on the planet.
  c.fill(grow(frontHalf, 2.0f), inkColor(hex(0xffb46a)));
  c.shade(frontHalf, ringPaint, bevel(3));
}

void comet(Canvas& c) {
  Vec2 head{86, 42};
  // The three radii belong to the three points in order: 20 at the head, 11 midway and 2 at the
  // end. The fill along the tail then fades to fully transparent, so the tip dissolves.
  Shape tail = tube({head, {56, 70}, {18, 110}}, {20, 11, 2});
  c.glow(tail, 14, withAlpha(hex(0x5ad0ff), 0.5f));
  c.fill(tail,
         linear(head, {18, 110}, {{0.0f, hex(0xc8f6ff)}, {0.5f, hex(0x4fb8ff, 0.85f)}, {1.0f, hex(0x8a4dff, 0.0f)}}));
  for (int i = 0; i < 3; ++i) {
    Vec2 off{static_cast<float>(i - 1) * 9.0f, static_cast<float>(1 - i) * 9.0f};
    c.fill(bezier(head + off * 0.6f, Vec2{60, 64} + off, Vec2{40, 86} + off * 1.2f, Vec2{24, 104} + off * 1.4f, 2.5f),
           linear(head, {24, 104}, {{0.0f, withAlpha(kWhite, 0.7f)}, {1.0f, withAlpha(kWhite, 0.0f)}}));
  }
  c.glow(circle(head, 16), 20, withAlpha(hex(0xaef4ff), 0.8f));
  ink(c, circle(head, 17), radial(head + Vec2{-5, -6}, 22, {{0.0f, kWhite}, {1.0f, hex(0x7fd8ff)}}), 2.0f, sphere(17));
  gloss(c, head + Vec2{-6, -6}, 6, 4, 0.9f);
  sparkle(c, {30, 30}, 8, hex(0xbff6ff));
  sparkle(c, {108, 96}, 6, hex(0xbff6ff));
}

void rocket(Canvas& c) {
  Affine saved = c.view;
  // The rocket is described upright and turned about the middle by the view. Multiplying on the
  // right turns it in design units and keeps whatever scale the caller has set; `saved` must be
  // put back at the end, or later drawing on this canvas would be turned too.
  c.view = c.view * Affine::rotation(0.45f, kCenter);
  Shape flame = leaf({64, 88}, {64, 126}, 22);
  c.glow(flame, 14, withAlpha(hex(0xffa020), 0.7f));
  c.fill(flame,
         linear({64, 90}, {64, 126}, {{0.0f, hex(0xfff6a0)}, {0.5f, hex(0xffa020)}, {1.0f, hex(0xff3a20, 0.0f)}}));
  Color red = hex(0xff3355);
  ink(c, polygon({{44, 70}, {30, 96}, {46, 92}}), red, 2.4f, bevel(4));
  ink(c, polygon({{84, 70}, {98, 96}, {82, 92}}), red, 2.4f, bevel(4));
  Shape body = intersect(ellipse({64, 56}, 22, 50), roundRect(Rect{0, 0, 128, 92}, 0));
  ink(c, body, linear({42, 0}, {86, 0}, {{0.0f, hex(0xffffff)}, {0.6f, hex(0xdfe6ff)}, {1.0f, hex(0x9aa6d8)}}), 2.6f,
      bevel(14));
  Shape nose = intersect(body, roundRect(Rect{0, 0, 128, 28}, 0));
  c.shade(nose, red, bevel(6));
  // Only the lower edge of this box crosses the body, so the clipped outline leaves just the dark
  // seam at y = 28 between nose and hull.
  c.fill(intersect(outline(roundRect(Rect{0, 0, 128, 28}, 0), 2), body), inkColor(red));
  ink(c, polygon({{60, 84}, {68, 84}, {70, 104}, {58, 104}}), red, 2.0f, bevel(2));
  c.fill(circle({64, 50}, 12.5f), hex(0x7a869e));
  c.shade(circle({64, 50}, 10), radial({60, 46}, 14, {{0.0f, hex(0x9ef0ff)}, {1.0f, hex(0x1f6adf)}}), sphere(10));
  gloss(c, {60, 46}, 4, 2.5f, 0.9f);
  c.view = saved;
}

void ufo(Canvas& c) {
  Shape beam = polygon({{50, 76}, {78, 76}, {102, 124}, {26, 124}});
  c.fill(beam, linear({64, 76}, {64, 124}, {{0.0f, hex(0xb6ff6a, 0.6f)}, {1.0f, hex(0xb6ff6a, 0.0f)}}));
  // The dome is cut flat at y = 62. The saucer, painted later, reaches up to y = 53 and hides the
  // cut together with the lower part of the passenger.
  Shape dome = intersect(circle({64, 62}, 27), roundRect(Rect{0, 0, 128, 62}, 0));
  ink(c, dome, radial({56, 44}, 30, {{0.0f, hex(0xe6fdff, 0.95f)}, {1.0f, hex(0x52d6f0, 0.9f)}}), 2.4f, bevel(10));
  ink(c, circle({64, 52}, 10), hex(0x7fe35a), 1.6f, sphere(10), false);
  c.fill(ellipse({60, 52}, 2.5f, 3.5f), hex(0x101020));
  c.fill(ellipse({68, 52}, 2.5f, 3.5f), hex(0x101020));
  gloss(c, {54, 42}, 8, 4, 0.85f);
  Shape saucer = ellipse({64, 70}, 56, 17);
  ink(c, saucer, linear({0, 56}, {0, 86}, {{0.0f, hex(0xf4f6ff)}, {0.5f, hex(0xb4bcd8)}, {1.0f, hex(0x6a7090)}}), 2.6f,
      bevel(10));
  c.fill(intersect(outline(ellipse({64, 70}, 56, 6), 2), saucer), withAlpha(hex(0x4a5070), 0.6f));
  const Color lights[] = {hex(0xff4fd8), hex(0xfff04a), hex(0x4affd0), hex(0xfff04a), hex(0xff4fd8)};
  for (int i = 0; i < 5; ++i) {
    // The lamps are 20 units apart, from x = 24 to 104. Their heights are 72, 75, 76, 75 and 72, a
    // shallow arc that follows the curve of the saucer.
    Vec2 q{24 + 20 * static_cast<float>(i), 74 + (i == 0 || i == 4 ? -2.0f : (i == 2 ? 2.0f : 1.0f))};
    c.glow(circle(q, 3), 8, withAlpha(lights[i], 0.8f));
    c.shade(circle(q, 4), lights[i], sphere(4));
  }
}

void astronaut(Canvas& c) {
  Color suit = hex(0xf4f6ff);
  // Painted from back to front: pack, arms, torso and chest panel, then the antenna, whose foot at
  // y = 18 disappears under the helmet with its top at 14.
  ink(c, roundRect(Rect{28, 66, 100, 106}, 12), hex(0xc6cbe4), 2.4f, bevel(8));
  ink(c, segment({44, 80}, {26, 98}, 13), suit, 2.4f, bevel(6));
  ink(c, segment({84, 80}, {102, 98}, 13), suit, 2.4f, bevel(6));
  ink(c, roundRect(Rect{40, 64, 88, 118}, 16), suit, 2.6f, bevel(12));
  ink(c, roundRect(Rect{52, 80, 76, 98}, 4), hex(0x8a94c0), 1.6f, bevel(3), false);
  c.shade(circle({58, 86}, 2.5f), hex(0xff3a6a), sphere(2.5f));
  c.shade(circle({66, 86}, 2.5f), hex(0x3affb0), sphere(2.5f));
  c.shade(circle({62, 93}, 2.5f), hex(0xffd23a), sphere(2.5f));
  ink(c, segment({64, 18}, {64, 6}, 2.5f), hex(0xb0b8d8), 1.4f, bevel(1), false);
  c.glow(circle({64, 6}, 3), 6, withAlpha(hex(0xff4f8a), 0.9f));
  c.shade(circle({64, 6}, 3.5f), hex(0xff4f8a), sphere(3.5f));
  ink(c, circle({64, 44}, 30), suit, 2.6f, sphere(30));
  Shape visor = roundRect(Rect{42, 30, 86, 60}, 14);
  ink(c, visor, linear({42, 30}, {86, 60}, {{0.0f, hex(0x5a4bd8)}, {0.6f, hex(0x1a1460)}, {1.0f, hex(0x3a1a8a)}}), 1.8f,
      bevel(8), false);
  // The slanted reflection reaches past the visor on the left and at the top, so it is clipped to
  // the glass.
  c.fill(intersect(visor, polygon({{40, 44}, {60, 28}, {70, 28}, {46, 60}, {40, 60}})), withAlpha(kWhite, 0.35f));
  gloss(c, {52, 36}, 6, 3, 0.85f);
}

void blackholeScatter(Canvas& c) {
  Vec2 p{64, 56};
  Paint swirl = [p](Vec2 q) {
    Vec2 d = q - p;
    // Stretching y by 2.6, about the disc's 60 to 23 proportions, turns its ellipses into circles,
    // so `r` runs from about 24 at the inner edge to 60 at the outer. The angle is multiplied by a
    // whole number, 3, which hides the jump of atan2 from π to -π.
    float r = length(Vec2{d.x, d.y * 2.6f});
    float a = std::atan2(d.y * 2.6f, d.x);
    float bands = 0.5f + 0.5f * std::sin(a * 3.0f + r * 0.35f);
    Color hot = mix(hex(0xff9a2a), hex(0xff2fb4), clamp01((r - 20) / 36));
    return withAlpha(mix(hot, hex(0xfff2b0), bands * 0.5f * (1 - clamp01((r - 18) / 40))), 0.95f);
  };
  Shape disk = subtract(ellipse(p, 60, 23), ellipse(p, 24, 9));
  c.glow(ellipse(p, 56, 20), 12, withAlpha(hex(0xff5ad0), 0.5f));
  // The disc is split at the hole's centre height. The upper half goes behind the black circle and
  // the lower half is painted after it, so the disc seems to pass in front.
  Shape upper = intersect(disk, roundRect(Rect{0, 0, 128, 56}, 0));
  Shape lower = intersect(disk, roundRect(Rect{0, 56, 128, 128}, 0));
  c.fill(upper, swirl);
  Shape lens = intersect(outline(ellipse({64, 54}, 30, 27), 5), roundRect(Rect{0, 0, 128, 56}, 0));
  c.fill(lens, linear({64, 24}, {64, 56}, {{0.0f, hex(0xfff0c0, 0.9f)}, {1.0f, hex(0xff7a2a, 0.4f)}}));
  c.glow(circle(p, 20), 10, withAlpha(hex(0xffb04a), 0.9f));
  c.fill(circle(p, 21), hex(0x05010c));
  c.fill(outline(circle(p, 21), 2.2f), hex(0xfff0c0));
  c.fill(lower, swirl);
  sparkle(c, {20, 24}, 7, hex(0xffd0f0));
  sparkle(c, {110, 88}, 6, hex(0xffd0f0));
  roleBanner(c, "SCATTER", tintOf(Role::Scatter));
}

void galaxyWild(Canvas& c) {
  Vec2 p{64, 62};
  float r0 = 50;
  Paint spiral = [p](Vec2 q) {
    Vec2 d = q - p;
    float r = length(d);
    float a = std::atan2(d.y, d.x);
    // The factor 2 on the angle gives two arms, and the logarithm winds them into a spiral; adding
    // 2 to `r` keeps it finite at the centre. The power thins the arms: a halfway value of 0.5
    // drops to about 0.18.
    float arm = std::pow(0.5f + 0.5f * std::cos(2 * (a - 2.4f * std::log(r + 2.0f))), 2.5f);
    float dust = fbm(q * 0.12f, 41, 3);
    float core = std::exp(-r / 8.0f);
    // Arms have full strength up to radius 18 and are gone at 48, just inside the rim at 50. The
    // core falls off much faster: after the 1.2 factor below it is fully white at the centre and
    // about 0.44 at radius 8.
    float fade = 1 - smoothstep(18, 48, r);
    Color armColor = mix(hex(0xff7ae0), hex(0x8ff6ff), clamp01(r / 40));
    Color col = mix(mix(hex(0x3a1890), hex(0x12083a), clamp01(r / 50)), armColor,
                    clamp01(arm * fade * (0.7f + 0.6f * dust) * 2.2f));
    return mix(col, hex(0xfff6ff), clamp01(core * 1.2f));
  };
  c.glow(circle(p, r0), 8, withAlpha(hex(0x38f3ff), 0.5f));
  c.fill(grow(circle(p, r0), 2.5f), hex(0x0a2a5a));
  Material m = sphere(r0 * 0.6f);
  // More ambient and less diffuse light than a normal sphere, so the shading doesn't swallow the
  // painted spiral.
  m.ambient = 0.8f;
  m.diffuse = 0.35f;
  c.shade(circle(p, r0), spiral, m);
  for (int i = 0; i < 18; ++i) {
    // Angle, distance and size use different bits of one hash. Distances run from 10 to 45 and dot
    // radii from 0.8 to 1.7, so the stars stay within the rim without clipping.
    uint32_t h = hash32(static_cast<uint32_t>(i) + 900);
    Vec2 q = p + dirFromTop(static_cast<float>(h % 628) / 100.0f) * (10.0f + static_cast<float>((h >> 12) % 36));
    c.fill(circle(q, 0.8f + static_cast<float>((h >> 20) % 10) * 0.1f), withAlpha(kWhite, 0.9f));
  }
  c.fill(outline(circle(p, r0), 3), hex(0x38f3ff));
  gloss(c, p + Vec2{-18, -22}, 14, 7, 0.35f);
  wildWord(c, 68, 38, hex(0xffffff), hex(0x9ff6ff));
}

void fuelBooster(Canvas& c) {
  Color red = hex(0xff2f6a);
  // The cap and the handle reach below y = 22, where the can begins, so the can drawn next covers
  // their lower ends.
  ink(c, roundRect(Rect{48, 10, 70, 24}, 3), hex(0xb8c0dc), 2.0f, bevel(3));
  ink(c, roundRect(Rect{74, 14, 90, 30}, 3), hex(0xb8c0dc), 2.0f, bevel(3));
  Shape body = roundRect(Rect{30, 22, 98, 102}, 12);
  ink(c, body, linear({30, 22}, {98, 102}, {{0.0f, hex(0xff6a9a)}, {1.0f, hex(0xd0104a)}}), 2.6f, bevel(12));
  c.fill(outline(roundRect(Rect{38, 32, 90, 94}, 8), 2.4f), withAlpha(darken(red, 0.5f), 0.5f));
  Shape bolt = polygon({{70, 36}, {48, 66}, {62, 66}, {56, 90}, {80, 56}, {66, 56}});
  c.glow(bolt, 10, withAlpha(hex(0xfff04a), 0.8f));
  ink(c, bolt, hex(0xffe83a), 2.0f, bevel(4), false);
  gloss(c, {46, 34}, 9, 5, 0.6f);
  roleBanner(c, "BOOST", tintOf(Role::Booster));
}

void satelliteBonus(Canvas& c) {
  Affine saved = c.view;
  // Turns everything up to the restore below about the satellite's own centre, not the middle of
  // the box. The view is put back before the ribbon so that the lettering stays level.
  c.view = c.view * Affine::rotation(-0.4f, Vec2{64, 56});
  Color panel = hex(0x2f6bff);
  ink(c, segment({20, 56}, {108, 56}, 4), hex(0xb8c0dc), 1.6f, bevel(1.5f));
  // The panels start at 6 and 82 and are 40 wide, which places them symmetrically about x = 64.
  // Three upright lines and one level line divide each into eight cells.
  for (float x0 : {6.0f, 82.0f}) {
    Shape pnl = roundRect(Rect{x0, 42, x0 + 40, 70}, 3);
    ink(c, pnl, linear({x0, 42}, {x0 + 40, 70}, {{0.0f, hex(0x6aa4ff)}, {1.0f, panel}}), 2.2f, bevel(3));
    for (int i = 1; i < 4; ++i) {
      float x = x0 + 10 * static_cast<float>(i);
      c.fill(segment({x, 43}, {x, 69}, 1.2f), withAlpha(hex(0x0a2a7a), 0.7f));
    }
    c.fill(segment({x0 + 1, 56}, {x0 + 39, 56}, 1.2f), withAlpha(hex(0x0a2a7a), 0.7f));
  }
  ink(c, roundRect(Rect{48, 40, 80, 74}, 5), linear({48, 40}, {80, 74}, {{0.0f, hex(0xffe27a)}, {1.0f, hex(0xd08a10)}}),
      2.4f, bevel(6));
  ink(c, segment({64, 40}, {64, 28}, 3), hex(0xb8c0dc), 1.4f, bevel(1));
  Shape dish = intersect(ellipse({64, 24}, 18, 9), roundRect(Rect{0, 0, 128, 26}, 0));
  ink(c, dish, hex(0xeef2ff), 2.0f, bevel(5));
  c.glow(circle({64, 12}, 2.5f), 6, withAlpha(hex(0xff4fd8), 0.9f));
  c.shade(circle({64, 13}, 3), hex(0xff4fd8), sphere(3));
  c.view = saved;
  sparkle(c, {104, 26}, 8, hex(0xbff6ff));
  roleBanner(c, "BONUS", tintOf(Role::Bonus));
}

using Drawer = void (*)(Canvas&);

// Built on the first call and only read afterwards; C++ guarantees that this happens once even
// when several threads arrive together. The keys have to match the symbol names in the themes
// exactly.
const std::map<std::string, Drawer>& drawers() {
  static const std::map<std::string, Drawer> all{
      {"cherry", cherry},
      {"lemon", lemon},
      {"orange", orange},
      {"plum", plum},
      {"grape", grape},
      {"melon", melon},
      {"star", starScatter},
      {"wild", wildOrchard},
      {"clover", clover},
      {"chest", chest},
      {"shell", shell},
      {"starfish", starfish},
      {"fish", fish},
      {"crab", crab},
      {"seahorse", seahorse},
      {"turtle", turtle},
      {"pearl", pearlScatter},
      {"trident", tridentWild},
      {"compass", compassBooster},
      {"anchor", anchorBonus},
      {"moon", moon},
      {"planet", planet},
      {"comet", comet},
      {"rocket", rocket},
      {"ufo", ufo},
      {"astronaut", astronaut},
      {"blackhole", blackholeScatter},
      {"galaxy", galaxyWild},
      {"fuel", fuelBooster},
      {"satellite", satelliteBonus},
  };
  return all;
}

}  // namespace

// The symbol's name picks the drawer, so themes may order their symbols freely. `symbol` must be
// an index within t.symbols, and a name without a drawer makes `at` throw std::out_of_range.
void drawSymbol(Canvas& c, const Theme& t, int symbol) { drawers().at(t.symbols[static_cast<size_t>(symbol)].name)(c); }

namespace {

// Each symbol is drawn once at twice the picture size; the still and every animation frame are
// resampled from that master, which keeps them consistent and saves redrawing 13 times.
constexpr int kMasterScale = 2;

// Returns the cached large drawing, made on first request. The reference stays good until the
// program ends, because slots are never removed and their images never replaced once drawn.
const Image& master(const Theme& t, int symbol) {
  struct Slot {
    std::once_flag once;
    std::unique_ptr<Image> image;
  };
  // All slots are created up front, so the map never changes afterwards and threads can look
  // things up without a lock. The subscript builds each slot in place, which matters because a
  // once_flag can be neither copied nor moved.
  static std::map<std::pair<std::string, int>, Slot> slots = [] {
    std::map<std::pair<std::string, int>, Slot> all;
    for (const Theme& theme : themes())
      for (int s = 0; s < static_cast<int>(theme.symbols.size()); ++s) all[{theme.id, s}];
    return all;
  }();
  // Only ids and indices found in themes() have a slot; any other pair makes `at` throw.
  Slot& slot = slots.at({t.id, symbol});
  // One flag per slot lets different symbols be drawn at the same time, while a second caller for
  // the same symbol waits for the first. If drawing throws, the flag stays unset and the next call
  // starts over with a new image.
  std::call_once(slot.once, [&] {
    slot.image = std::make_unique<Image>(128 * kMasterScale, 128 * kMasterScale);
    Canvas c(*slot.image);
    // The drawers keep working in 128 units; this view maps them onto the 256-pixel master.
    c.view = Affine::scaling(static_cast<float>(kMasterScale));
    drawSymbol(c, t, symbol);
  });
  return *slot.image;
}

}  // namespace

// Taking the still from frame 0 makes it identical to the picture the animation starts and ends
// its loop with.
Image symbolPicture(const Theme& t, int symbol) { return symbolFrame(t, symbol, 0); }

// The win animation: a ring of light swells and fades behind the symbol, which bounces slightly,
// while sparkles circle it. Frame 0 is the still picture; the loop peaks at frame 6.
Image symbolFrame(const Theme& t, int symbol, int frame) {
  Image img(128, 128);
  Canvas c(img);
  float phase = 2 * kPi * static_cast<float>(frame) / static_cast<float>(kAnimFrames);
  // Strength of the effect, rising and falling smoothly: 0 at frame 0, 0.5 a quarter of the way
  // through the loop and 1 halfway. A frame number equal to kAnimFrames would give 0 again, so the
  // loop closes without a jump.
  float w = 0.5f - 0.5f * std::cos(phase);
  // Leaves the light out entirely when it would be invisible, so frame 0 holds nothing but the
  // symbol.
  if (w > 0.001f) {
    c.fill(circle(kCenter, 58),
           radial(kCenter, 60, {{0.0f, withAlpha(t.glow, 0.45f * w)}, {1.0f, withAlpha(t.glow, 0.0f)}}));
    // The ring widens from radius 48 to 56 as it brightens. It is painted before the symbol and
    // therefore shows only around and behind it.
    Shape ringShape = ring(kCenter, 48 + 8 * w, 3);
    c.glow(ringShape, 8, withAlpha(t.glow, 0.8f * w));
    c.fill(ringShape, withAlpha(lighten(t.glow, 0.5f), 0.7f * w));
  }
  // Read from right to left: the master is first halved to picture size, then enlarged by up to 7%
  // about the centre. At the peak a point 50 units from the centre moves out to 53.5.
  c.drawImage(master(t, symbol), Affine::scaling(1.0f + 0.07f * w, kCenter) * Affine::scaling(1.0f / kMasterScale));
  if (w > 0.001f) {
    for (int k = 0; k < 4; ++k) {
      // The four sparkles are a quarter turn apart and travel half a turn per loop, so at its end
      // each one reaches the place where the opposite one began, and the pattern repeats.
      float a = phase * 0.5f + kPi * 0.5f * static_cast<float>(k) + 0.4f;
      // Shifting the phase by `k` makes the sparkles twinkle out of step. At the peak their sizes
      // lie between 5.4 and 9, so even the longest tips, 52 + 9 = 61 units out, fit in the
      // picture.
      float local = 0.5f - 0.5f * std::cos(phase + static_cast<float>(k));
      sparkle(c, kCenter + dirFromTop(a) * 52, 9 * w * (0.6f + 0.4f * local), t.glow, w);
    }
  }
  return img;
}

}  // namespace slots::art
