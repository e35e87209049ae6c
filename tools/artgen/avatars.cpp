// The leaderboard's pictures: the built-in avatars (round portraits of little characters, one
// hue and one headgear each), the rows, the own panel and the leader's fire frame.
#include <cmath>

#include "art.h"
#include "style.h"

namespace slots::art {

namespace {

struct Look {
  float hue;      // background
  float skinHue;  // of the face
  int headgear;   // 0 none, 1 crown, 2 cap, 3 bow, 4 horns, 5 halo, 6 top hat, 7 star
};

constexpr Look kLooks[kAvatarCount] = {
    {230, 30, 0}, {350, 28, 1}, {200, 24, 2}, {300, 32, 3}, {120, 26, 4}, {45, 30, 5}, {270, 22, 6}, {170, 34, 7},
};

}  // namespace

Image avatarPicture(int size, int index) {
  Image img(size, size);
  Canvas c(img);
  const float s = static_cast<float>(size);
  c.view = Affine::scaling(s / 96.0f);
  const Look& look = kLooks[index % kAvatarCount];
  const bool blank = index == 0;  // the row's own picture: a quiet silhouette
  const Vec2 mid{48, 48};
  Shape disc = circle(mid, 45);
  const Color back = blank ? hex(0x3a3550) : hsv(look.hue, 0.55f, 0.85f);
  c.fill(disc, radial({40, 34}, 64, {{0.0f, lighten(back, 0.25f)}, {1.0f, darken(back, 0.35f)}}));
  // Shoulders, then the head, cut to the disc.
  const Color cloth = blank ? hex(0x8a84a8) : hsv(look.hue + 180, 0.5f, 0.75f);
  c.shade(intersect(ellipse({48, 98}, 34, 28), disc), cloth);
  const Color skin = blank ? hex(0xb8b2d0) : hsv(look.skinHue, 0.38f, 0.98f);
  Shape head = circle({48, 46}, 20);
  c.shade(head, skin);
  if (!blank) {
    c.fill(circle({41, 44}, 2.6f), hex(0x2a1a30));
    c.fill(circle({55, 44}, 2.6f), hex(0x2a1a30));
    c.fill(intersect(ring({48, 50}, 8, 2.2f), roundRect(Rect{38, 52, 58, 62}, 1)), hex(0x7a2a3a));
    c.fill(circle({37, 52}, 3.5f), withAlpha(hex(0xff7a8a), 0.45f));
    c.fill(circle({59, 52}, 3.5f), withAlpha(hex(0xff7a8a), 0.45f));
  }
  const Color gold = hex(0xffd23a);
  switch (blank ? 0 : look.headgear) {
    case 1: c.shade(polygon({{32, 30}, {34, 16}, {41, 24}, {48, 12}, {55, 24}, {62, 16}, {64, 30}}), gold); break;
    case 2:
      c.shade(intersect(circle({48, 38}, 21), roundRect(Rect{20, 14, 76, 34}, 2)), hsv(look.hue, 0.8f, 0.6f));
      c.shade(roundRect(Rect{46, 30, 74, 35}, 2.5f), hsv(look.hue, 0.8f, 0.5f));
      break;
    case 3:
      c.shade(polygon({{48, 26}, {34, 16}, {34, 34}}), hex(0xff4a8a));
      c.shade(polygon({{48, 26}, {62, 16}, {62, 34}}), hex(0xff4a8a));
      c.fill(circle({48, 26}, 4), hex(0xd0206a));
      break;
    case 4:
      c.shade(polygon({{32, 32}, {26, 12}, {38, 28}}), hex(0xf0e6d0));
      c.shade(polygon({{64, 32}, {70, 12}, {58, 28}}), hex(0xf0e6d0));
      break;
    case 5:
      c.glow(ring({48, 18}, 13, 3), 4, withAlpha(gold, 0.6f));
      c.fill(ring({48, 18}, 13, 3), gold);
      break;
    case 6:
      c.shade(roundRect(Rect{34, 6, 62, 28}, 2), hex(0x2a2238));
      c.shade(roundRect(Rect{28, 26, 68, 31}, 2.5f), hex(0x2a2238));
      c.fill(roundRect(Rect{34, 22, 62, 26}, 1), hex(0xd03a4a));
      break;
    case 7: c.shade(star({48, 20}, 12, 5.5f, 5, 0, 1), gold); break;
    default: break;
  }
  c.fill(outline(disc, 3), withAlpha(kWhite, blank ? 0.35f : 0.7f));
  return img;
}

// A row of the list: a dark glassy band with a light edge.
Image rankRow(int w, int h, bool own) {
  Image img(w, h);
  Canvas c(img);
  // The inset leaves room for the outer half of the 1.5 pixel outline and its soft edge.
  Rect r{1.5f, 1.5f, static_cast<float>(w) - 1.5f, static_cast<float>(h) - 1.5f};
  Shape s = roundRect(r, std::min(10.0f, r.height() * 0.3f));
  const Color top = own ? hex(0x3a2a10, 0.9f) : hex(0x140c2a, 0.85f);
  const Color bottom = own ? hex(0x1c1206, 0.9f) : hex(0x241848, 0.8f);
  c.fill(s, vertical(r.y0, r.y1, top, bottom));
  c.fill(outline(s, 1.5f), withAlpha(own ? hex(0xffd86a) : hex(0xb9a6ff), 0.6f));
  c.fill(roundRect(Rect{r.x0 + 10, r.y0 + 2, r.x1 - 10, r.y0 + 5}, 1.5f), withAlpha(kWhite, 0.08f));
  return img;
}

// The leader's frame: flames licking round the edge of the row, clear in the middle.
Image frameFire(int w, int h) {
  Image img(w, h);
  Canvas c(img);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // The 9 pixel margin holds the flames: the tallest tip ends about 3 pixels from the picture's
  // border.
  Rect r{9, 9, fw - 9, fh - 9};
  Shape edge = outline(roundRect(r, std::min(10.0f, r.height() * 0.3f)), 3);
  c.glow(edge, 6, withAlpha(hex(0xff8a1a), 0.9f));
  c.fill(edge, linear({0, 0}, {fw, 0}, {{0.0f, hex(0xffd23a)}, {0.5f, hex(0xff6a1a)}, {1.0f, hex(0xffd23a)}}));
  const int tongues = std::max(4, w / 22);
  for (int i = 0; i < tongues; ++i) {
    const float x = r.x0 + 8 + (r.width() - 16) * (static_cast<float>(i) + 0.5f) / static_cast<float>(tongues);
    // Hashing the index gives uneven heights that are the same on every run, from 5 up to 8.96.
    // Tongue 0 hashes to 0 and so gets exactly 5.
    const float tall = 5 + 4 * static_cast<float>(hash32(static_cast<uint32_t>(i) * 7919u) % 100) / 100.0f;
    c.fill(leaf({x, r.y0 + 2}, {x + 1.5f, r.y0 - tall + 3}, 5), withAlpha(hex(0xffb43a), 0.9f));
    c.fill(leaf({x, r.y1 - 2}, {x - 1.5f, r.y1 + tall - 3}, 5), withAlpha(hex(0xff7a1a), 0.8f));
  }
  return img;
}

}  // namespace slots::art
