// The risk game's deck (52 faces and the back) and the treasure pick's chests.
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "art.h"
#include "style.h"

namespace slots::art {

namespace detail_cards {

const char* const kSuitWords[4] = {"Diamonds", "Hearts", "Spade", "Clubs"};
const char* const kRankNames[13] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

bool isRed(int suit) { return suit < 2; }

// A suit pip centred on `c` that fits a box `size` units wide and tall: every suit reads the
// same size, so a row of them neither crowds nor leaves gaps.
Shape pip(int suit, Vec2 c, float size) {
  const float s = size * 0.5f;
  switch (suit) {
    case 0:  // diamond
      return polygon({{c.x, c.y - s}, {c.x + s * 0.78f, c.y}, {c.x, c.y + s}, {c.x - s * 0.78f, c.y}});
    case 1: {  // heart: the curve is 32 units wide, 29 tall, its middle 5 units below its origin
      const float k = size / 32.0f;
      return heart({c.x, c.y - 5.05f * k}, 17.0f * k);
    }
    case 2: {  // spade: an upturned heart over a foot
      const float k = size * 0.8f / 32.0f;
      Shape body = heart({c.x, c.y - size * 0.14f + 5.05f * k}, 17.0f * k, kPi);
      Shape foot = polygon({{c.x, c.y + s * 0.1f}, {c.x + s * 0.34f, c.y + s}, {c.x - s * 0.34f, c.y + s}});
      return unite(body, foot);
    }
    default: {  // club: three lobes on a foot
      const float r = s * 0.42f;
      Shape lobes = uniteAll({circle({c.x, c.y - s * 0.5f}, r), circle({c.x - s * 0.5f, c.y + s * 0.05f}, r),
                              circle({c.x + s * 0.5f, c.y + s * 0.05f}, r), circle({c.x, c.y - s * 0.05f}, r * 0.6f)});
      Shape foot = polygon({{c.x, c.y}, {c.x + s * 0.32f, c.y + s}, {c.x - s * 0.32f, c.y + s}});
      return unite(lobes, foot);
    }
  }
}

// Where a number card's pips sit: x in columns -1, 0, 1; y from -1 (top row) to 1 (bottom
// row), as printed cards lay them out, for 2 to 10 pips.
struct PipPlace {
  float x, y;
};
std::vector<PipPlace> pipPlaces(int count) {
  const float third = 1.0f / 3.0f;
  std::vector<PipPlace> sides;  // both side columns, rows from top to bottom
  auto columns = [&sides](std::initializer_list<float> rows) {
    for (float y : rows) {
      sides.push_back({-1, y});
      sides.push_back({1, y});
    }
  };
  switch (count) {
    case 2: return {{0, -1}, {0, 1}};
    case 3: return {{0, -1}, {0, 0}, {0, 1}};
    case 4: columns({-1, 1}); return sides;
    case 5:
      columns({-1, 1});
      sides.push_back({0, 0});
      return sides;
    case 6: columns({-1, 0, 1}); return sides;
    case 7:
      columns({-1, 0, 1});
      sides.push_back({0, -0.5f});
      return sides;
    case 8:
      columns({-1, 0, 1});
      sides.push_back({0, -0.5f});
      sides.push_back({0, 0.5f});
      return sides;
    case 9:
      columns({-1, -third, third, 1});
      sides.push_back({0, 0});
      return sides;
    default:
      columns({-1, -third, third, 1});
      sides.push_back({0, -2 * third});
      sides.push_back({0, 2 * third});
      return sides;
  }
}

Color suitColor(int suit) { return isRed(suit) ? hex(0xe0203a) : hex(0x1a1a2e); }

}  // namespace detail_cards
using namespace detail_cards;

std::string cardFileName(int rank, int suit) {
  return std::string("Cards/") + kSuitWords[suit] + "_" + kRankNames[rank] + ".png";
}

Image playingCard(int w, int h, int rank, int suit) {
  Image img(w, h);
  Canvas c(img);
  auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  Rect r{2, 2, fw - 2, fh - 3};
  Shape card = roundRect(r, 9);
  c.shadow(card, {0, 2}, 2, Color{0, 0, 0, 0.45f});
  c.fill(grow(card, 1.2f), hex(0x3a2a5a));
  c.fill(card, vertical(r.y0, r.y1, hex(0xffffff), hex(0xeee8f6)));
  const Color ink0 = suitColor(suit);
  const Font& f = boldFont();
  const char* rankName = kRankNames[rank];
  // The corner index, small enough that the pips keep clear of it.
  const float cornerSize = f.fit(rankName, 16, 17);
  c.fill(f.text(rankName, {r.x0 + 11, r.y0 + 13}, cornerSize), ink0);
  c.fill(pip(suit, {r.x0 + 11, r.y0 + 28}, 10), ink0);
  c.fill(f.text(rankName, {r.x1 - 11, r.y1 - 28}, cornerSize), ink0);
  c.fill(pip(suit, {r.x1 - 11, r.y1 - 13}, 10), ink0);
  const Vec2 mid = r.center();
  Material m;
  m.bevel = 4;
  m.specular = 0.25f;
  if (rank >= 10) {
    // A court card: a framed panel with the rank letter and a crown of pips.
    Rect panel{r.x0 + 22, r.y0 + 24, r.x1 - 22, r.y1 - 24};
    c.fill(roundRect(panel, 6), isRed(suit) ? hex(0xffe2e6) : hex(0xe2e4f4));
    c.stroke(roundRect(panel, 6), 2, hex(0xd4a020));
    title(c, f.text(rankName, {mid.x, mid.y + 6}, f.fit(rankName, 44, panel.width() - 8)), lighten(ink0, 0.3f), ink0,
          hex(0xffd23a), 2, 1.5f);
    for (int i = -1; i <= 1; ++i) c.shade(pip(suit, {mid.x + static_cast<float>(i) * 14, panel.y0 + 14}, 11), ink0, m);
  } else if (rank == 0) {
    c.shade(pip(suit, mid, 46), ink0, m);
    gloss(c, mid + Vec2{-7, -9}, 6, 3.5f, 0.5f);
  } else {
    // Number cards: two side columns inside the corner indexes, and a middle one.
    const float halfWidth = 20, halfHeight = (r.height() - 52) * 0.5f;
    for (const PipPlace& p : pipPlaces(rank + 1))
      c.shade(pip(suit, {mid.x + p.x * halfWidth, mid.y + p.y * halfHeight}, 15), ink0, m);
  }
  return img;
}

void forEachCard(const std::function<void(int rank, int suit)>& visit) {
  for (int suit = 0; suit < 4; ++suit)
    for (int rank = 0; rank < 13; ++rank) visit(rank, suit);
}

// A treasure chest, closed, or open on a heap of coins (have) or on nothing (empty); `open`
// runs from 0 (lid down) to 1 (lid thrown back).
Image chestPicture(int size, bool have, float open) {
  Image img(size, size);
  Canvas c(img);
  const float k = static_cast<float>(size) / 128.0f;
  c.view = Affine::scaling(k, {0, 0});
  const Color wood = hex(0x9a5a22), woodDark = hex(0x5a2e0c), gold = hex(0xffc83a);
  Material m;
  m.bevel = 6;
  m.specular = 0.3f;
  Rect body{18, 62, 110, 112};
  if (open > 0.01f) {
    // The inside, and what lies in it.
    c.fill(roundRect(Rect{22, 56, 106, 70}, 4), hex(0x2a1406));
    if (have) {
      for (int i = 0; i < 9; ++i) {
        const float x = 34 + static_cast<float>(i % 5) * 15 + (i >= 5 ? 7 : 0);
        const float y = (i >= 5 ? 52 : 60) - open * 6;
        ink(c, circle({x, y}, 8), vertical(y - 8, y + 8, hex(0xfff2a0), hex(0xe09000)), 1.5f, m, false);
      }
      c.glow(circle({64, 54}, 30 * open), 14, withAlpha(hex(0xffe070), 0.6f * open));
      sparkle(c, {46, 40 - open * 8}, 8 * open, kWhite);
      sparkle(c, {86, 44 - open * 6}, 6 * open, kWhite);
    } else {
      for (int i = 0; i < 3; ++i)
        c.fill(segment({34 + static_cast<float>(i) * 26, 58}, {44 + static_cast<float>(i) * 26, 66}, 2), hex(0x4a2a10));
    }
  }
  ink(c, roundRect(body, 8), vertical(body.y0, body.y1, wood, woodDark), 2.5f, m);
  for (float x : {34.0f, 94.0f}) c.fill(roundRect(Rect{x - 5, body.y0, x + 5, body.y1}, 2), gold);
  ink(c, roundRect(Rect{56, 66, 72, 84}, 3), gold, 1.5f, m, false);
  // The lid: its front edge rises and it shortens as it swings back. Over coins it stands up
  // behind the heap; over an empty chest it lies back on the rim, so it never hangs in the air.
  const float lidTop = have ? 28 - open * 20 : 28 + open * 12;
  const float lidBottom = have ? 64 - open * 34 : 64 - open * 10;
  Shape lid = roundRect(Rect{16, lidTop, 112, std::max(lidBottom, lidTop + 8)}, 14);
  ink(c, lid, vertical(lidTop, lidBottom, lighten(wood, 0.15f), wood), 2.5f, m);
  c.fill(roundRect(Rect{16, std::max(lidBottom, lidTop + 8) - 6, 112, std::max(lidBottom, lidTop + 8)}, 2), gold);
  return img;
}

}  // namespace slots::art

namespace slots::art {

using namespace detail_cards;

Image suitButton(int size, int suit) {
  Image img = iconButton(size, Icon::Plus, Tint::Teal);
  // Cover the plus with a white disc and the suit's pip.
  Canvas c(img);
  const float s = static_cast<float>(size);
  c.fill(circle({s * 0.5f, s * 0.5f}, s * 0.3f), kWhite);
  c.fill(pip(suit, {s * 0.5f, s * 0.5f}, s * 0.38f), suitColor(suit));
  return img;
}

Image lightDot(int size, bool on) {
  Image img(size, size);
  Canvas c(img);
  const float s = static_cast<float>(size);
  const Vec2 mid{s * 0.5f, s * 0.5f};
  if (on) c.glow(circle(mid, s * 0.3f), s * 0.2f, withAlpha(hex(0xfff080), 0.8f));
  c.fill(circle(mid, s * 0.32f), on ? hex(0xfffbd0) : hex(0x6a4a20));
  c.fill(outline(circle(mid, s * 0.32f), 1.2f), hex(0x3a2008));
  return img;
}

Image plainDot(int size) {
  Image img(size, size);
  Canvas c(img);
  const float s = static_cast<float>(size);
  c.fill(circle({s * 0.5f, s * 0.5f}, s * 0.42f), hex(0xffffff));
  return img;
}

// A small winged sprite that flies over the reels: a glowing body, two wings and a wand's
// sparkle; `hue` tints it (0: the wild's gold fairy, 1: the bonus games' violet one).
Image fairyPicture(int size, int hue) {
  Image img(size, size);
  Canvas c(img);
  const float k = static_cast<float>(size) / 96.0f;
  c.view = Affine::scaling(k, {0, 0});
  const Color body = hue == 0 ? hex(0xffd040) : hex(0xc080ff);
  const Color wing = hue == 0 ? hex(0xfff6c0) : hex(0xe8d0ff);
  c.glow(circle({48, 50}, 22), 16, withAlpha(body, 0.45f));
  for (const float side : {-1.0f, 1.0f}) {
    c.fill(circle({48 + side * 20, 36}, 15), withAlpha(wing, 0.8f));
    c.fill(circle({48 + side * 16, 58}, 10), withAlpha(wing, 0.7f));
  }
  Material m;
  m.bevel = 4;
  m.specular = 0.4f;
  ink(c, circle({48, 56}, 13), vertical(43, 69, lighten(body, 0.3f), body), 1.5f, m);
  ink(c, circle({48, 34}, 9), vertical(25, 43, hex(0xfff0e0), hex(0xf0c8a8)), 1.5f, m);
  c.fill(segment({60, 60}, {76, 44}, 1.5f), hex(0x8a5a20));
  sparkle(c, {78, 42}, 9, kWhite);
  return img;
}

}  // namespace slots::art
