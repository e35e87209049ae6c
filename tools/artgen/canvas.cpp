/*
 * Shapes here are functions from a point to a signed distance, and paints are functions from a
 * point to a colour; combinators wrap other functions and work out a new bounding box. Nothing is
 * drawn until fill, shade or glow hands the shape to raster, which visits the pixels inside the
 * box, maps each pixel centre back to design units and calls a per-pixel step. That step turns
 * distance into opacity, and composite blends the straight paint colour into the premultiplied
 * image. The image is converted back to straight 8-bit colour only on export.
 */
#include "canvas.h"

#include <stb/stb_image_write.h>
#include <algorithm>

namespace slots::art {

// Takes 0xRRGGBB and ignores the top byte, so opacity has to come through `alpha`. 0xffd23a gives
// r = 1.0, g = 210/255 = 0.82 and b = 58/255 = 0.23.
Color hex(uint32_t rgb, float alpha) {
  return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
          static_cast<float>(rgb & 0xff) / 255.0f, alpha};
}

Color mix(Color a, Color b, float t) {
  return {mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t), mixf(a.a, b.a, t)};
}

// Any hue is accepted because it is wrapped first, which lets callers add 180 for the opposite
// colour: 350 + 180 = 530 becomes 170, between green and cyan, so g = c and b = 0.83 c before m is
// added.
Color hsv(float hue, float s, float v, float alpha) {
  float h = std::fmod(hue, 360.0f);
  // fmod keeps the sign of its input, so a negative hue still has to be lifted into 0..360.
  if (h < 0) h += 360.0f;
  float c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
  float r = 0, g = 0, b = 0;
  if (h < 60) {
    r = c;
    g = x;
  } else if (h < 120) {
    r = x;
    g = c;
  } else if (h < 180) {
    g = c;
    b = x;
  } else if (h < 240) {
    g = x;
    b = c;
  } else if (h < 300) {
    r = x;
    b = c;
  } else {
    r = c;
    b = x;
  }
  return {r + m, g + m, b + m, alpha};
}

Rect unite(Rect a, Rect b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Rect expand(Rect r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// Divides by the determinant, so the map must not collapse the plane (a scale of 0 has no
// inverse). The new translation is the old one sent through the inverted matrix and negated.
Affine Affine::inverse() const {
  float det = a * d - b * c;
  float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// Returns the upright box around the four moved corners, so a rotated rectangle gets a larger box
// that still covers it: a 2 x 2 square turned by 45 degrees yields one about 2.83 wide.
Rect Affine::apply(Rect r) const {
  Vec2 p[4] = {apply(Vec2{r.x0, r.y0}), apply(Vec2{r.x1, r.y0}), apply(Vec2{r.x0, r.y1}), apply(Vec2{r.x1, r.y1})};
  Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const Vec2& q : p) out = unite(out, Rect{q.x, q.y, q.x, q.y});
  return out;
}

// The translation keeps `about` in place: about * s + about * (1 - s) = about.
Affine Affine::scaling(float s, Vec2 about) { return {s, 0, 0, s, about.x * (1 - s), about.y * (1 - s)}; }

// Positive angles turn clockwise on screen because y grows downwards. The map is first built
// around the origin, then shifted by however far `about` moved.
Affine Affine::rotation(float radians, Vec2 about) {
  float cs = std::cos(radians), sn = std::sin(radians);
  Affine r{cs, sn, -sn, cs, 0, 0};
  Vec2 moved = r.apply(about);
  r.tx = about.x - moved.x;
  r.ty = about.y - moved.y;
  return r;
}

Affine operator*(const Affine& o, const Affine& i) {
  return {o.a * i.a + o.c * i.b, o.b * i.a + o.d * i.b,          o.a * i.c + o.c * i.d,
          o.b * i.c + o.d * i.d, o.a * i.tx + o.c * i.ty + o.tx, o.b * i.tx + o.d * i.ty + o.ty};
}

// ---------------------------------------------------------------------------------------------
// Shapes

Shape circle(Vec2 c, float r) {
  return {[=](Vec2 p) { return length(p - c) - r; }, {c.x - r, c.y - r, c.x + r, c.y + r}};
}

// An estimate rather than the true distance, but zero exactly on the edge and exact along the
// axes: with rx = 34, a point 40 to the right has k0 = 40/34 and k1 = 40/34², which gives 6.
Shape ellipse(Vec2 c, float rx, float ry) {
  return {[=](Vec2 p) {
            Vec2 q = p - c;
            float k0 = length(Vec2{q.x / rx, q.y / ry});
            float k1 = length(Vec2{q.x / (rx * rx), q.y / (ry * ry)});
            // At the centre both lengths are zero and the formula would be 0/0, so the depth of
            // the nearer edge is returned directly.
            if (k1 < 1e-6f) return -std::min(rx, ry);
            return k0 * (k0 - 1.0f) / k1;
          },
          {c.x - rx, c.y - ry, c.x + rx, c.y + ry}};
}

Shape roundRect(Rect r, float radius) {
  Vec2 c = r.center();
  Vec2 half{r.width() * 0.5f, r.height() * 0.5f};
  // A radius beyond half the shorter side would turn the inner rectangle inside out. A 28 x 5 bar
  // can have at most 2.5, which makes it a pill.
  radius = std::min(radius, std::min(half.x, half.y));
  return {[=](Vec2 p) {
            // q is measured from the corner of the rectangle left after removing the radius. For a
            // 40 x 20 box with radius 4, a point 22 right of the centre has q = (6, -6), so the
            // distance is 6 + 0 - 4 = 2.
            Vec2 q{std::fabs(p.x - c.x) - (half.x - radius), std::fabs(p.y - c.y) - (half.y - radius)};
            Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
            return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - radius;
          },
          r};
}

// Needs at least one vertex. The order may be clockwise or anticlockwise, and the last vertex
// joins back to the first. The vertices sit behind a shared pointer, so copying the shape does not
// copy the list.
Shape polygon(std::vector<Vec2> verts) {
  Rect b{verts[0].x, verts[0].y, verts[0].x, verts[0].y};
  for (const Vec2& q : verts) b = unite(b, Rect{q.x, q.y, q.x, q.y});
  auto pts = std::make_shared<const std::vector<Vec2>>(std::move(verts));
  return {[pts](Vec2 p) {
            const std::vector<Vec2>& v = *pts;
            size_t n = v.size();
            float d = dot(p - v[0], p - v[0]);
            float s = 1.0f;
            for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
              Vec2 e = v[j] - v[i];
              Vec2 w = p - v[i];
              // The lower limit on the edge length keeps two equal neighbouring vertices from
              // dividing by zero.
              float t = std::clamp(dot(w, e) / std::max(dot(e, e), 1e-12f), 0.0f, 1.0f);
              Vec2 bq = w - e * t;
              d = std::min(d, dot(bq, bq));
              bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
              // Each edge that crosses the horizontal line through p on one side of it flips the
              // sign, so an odd number of crossings means inside. Using >= at one end and < at the
              // other counts a shared vertex once and skips horizontal edges.
              if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
            }
            return s * std::sqrt(d);
          },
          b};
}

Shape star(Vec2 c, float rOuter, float rInner, int points, float rotation, float rounding) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    // The corners are pulled in here because grow below pushes the edge out again and rounds it.
    // With rOuter 12 and rounding 1 the tips are placed at 11 and end up at 12.
    float r = (i % 2 == 0) ? rOuter - rounding : rInner - rounding * 0.5f;
    v.push_back(c + dirFromTop(rotation + kPi * static_cast<float>(i) / static_cast<float>(points)) * r);
  }
  Shape s = polygon(std::move(v));
  return rounding > 0 ? grow(s, rounding) : s;
}

Shape segment(Vec2 a, Vec2 b, float width) {
  float r = width * 0.5f;
  return {[=](Vec2 p) {
            Vec2 pa = p - a, ba = b - a;
            // h is the nearest position along the segment, held to its ends, which is what makes
            // the caps round. If a equals b, h is 0 and the shape is a disc.
            float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-12f), 0.0f, 1.0f);
            return length(pa - ba * h) - r;
          },
          expand(unite(Rect{a.x, a.y, a.x, a.y}, Rect{b.x, b.y, b.x, b.y}), r)};
}

// The first point is read unconditionally, so the list must not be empty, and it takes two points
// to produce a visible line.
Shape polyline(const std::vector<Vec2>& pts, float width) {
  float r = width * 0.5f;
  Rect b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Vec2& q : pts) b = unite(b, Rect{q.x, q.y, q.x, q.y});
  auto shared = std::make_shared<const std::vector<Vec2>>(pts);
  return {[shared, r](Vec2 p) {
            const std::vector<Vec2>& v = *shared;
            float best = 1e30f;
            for (size_t i = 0; i + 1 < v.size(); ++i) {
              Vec2 pa = p - v[i], ba = v[i + 1] - v[i];
              float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-12f), 0.0f, 1.0f);
              Vec2 q = pa - ba * h;
              // Squared distances are compared so that one square root after the loop is enough.
              best = std::min(best, dot(q, q));
            }
            return std::sqrt(best) - r;
          },
          expand(b, r)};
}

static Vec2 cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
  float u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// Samples steps + 1 points, both ends included, so `steps` must be at least 1. The round caps of
// the capsules fill the joints between the straight pieces.
Shape bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float width, int steps) {
  std::vector<Vec2> pts;
  for (int i = 0; i <= steps; ++i)
    pts.push_back(cubic(p0, p1, p2, p3, static_cast<float>(i) / static_cast<float>(steps)));
  return polyline(pts, width);
}

// `radii` must hold one entry per point, and there must be at least one point.
Shape tube(const std::vector<Vec2>& points, const std::vector<float>& radii) {
  struct Disc {
    Vec2 c;
    float r;
  };
  std::vector<Disc> discs;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    float len = length(points[i + 1] - points[i]);
    // Discs sit a quarter of the smaller end radius apart, but never closer than 0.4 units, which
    // limits their number on thin tubes. Radii 8 and 4 over a length of 10 give a step of 1 and 10
    // discs.
    float step = std::max(0.4f, 0.25f * std::min(radii[i], radii[i + 1]));
    int n = std::max(1, static_cast<int>(std::ceil(len / step)));
    // k stops short of n because the next segment starts with that same disc; the very last one is
    // added after the loop.
    for (int k = 0; k < n; ++k) {
      float t = static_cast<float>(k) / static_cast<float>(n);
      discs.push_back({lerp(points[i], points[i + 1], t), mixf(radii[i], radii[i + 1], t)});
    }
  }
  discs.push_back({points.back(), radii.back()});
  Rect b{discs[0].c.x, discs[0].c.y, discs[0].c.x, discs[0].c.y};
  for (const Disc& d : discs) b = unite(b, Rect{d.c.x - d.r, d.c.y - d.r, d.c.x + d.r, d.c.y + d.r});
  auto shared = std::make_shared<const std::vector<Disc>>(std::move(discs));
  return {[shared](Vec2 p) {
            float best = 1e30f;
            for (const Disc& d : *shared) best = std::min(best, length(p - d.c) - d.r);
            return best;
          },
          b};
}

Shape ring(Vec2 c, float r, float width) { return outline(circle(c, r), width); }

Shape sector(Vec2 c, float r, float fromAngle, float toAngle) {
  std::vector<Vec2> v{c};
  // One step per 1/64 of a half turn, so a quarter circle gets about 32 pieces, and small angles
  // still get four.
  int steps = std::max(4, static_cast<int>(std::fabs(toAngle - fromAngle) / (kPi / 64)));
  for (int i = 0; i <= steps; ++i) {
    float a = mixf(fromAngle, toAngle, static_cast<float>(i) / static_cast<float>(steps));
    v.push_back(c + dirFromTop(a) * r);
  }
  return polygon(std::move(v));
}

Shape heart(Vec2 c, float size, float rotation) {
  std::vector<Vec2> v;
  float k = size / 17.0f;
  for (int i = 0; i < 72; ++i) {
    float t = 2 * kPi * static_cast<float>(i) / 72.0f;
    float x = 16 * std::pow(std::sin(t), 3.0f);
    // Negated because image y grows downwards, which puts the point of the heart at the bottom.
    // The curve reaches 16 to each side, so size 34 spans 32 either way from the centre.
    float y = -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t));
    v.push_back(c + rotated(Vec2{x * k, (y + 2.5f) * k}, rotation));
  }
  return polygon(std::move(v));
}

Shape leaf(Vec2 base, Vec2 tip, float width) {
  float len = length(tip - base);
  float hw = width * 0.5f;
  // Radius of the circle that passes through base and tip and bulges by hw between them. For
  // length 8 and width 4 it is (16 + 4) / 4 = 5, with the centres 3 to either side of the middle.
  // The width must not be zero.
  float radius = (len * len / 4 + hw * hw) / (2 * hw);
  Vec2 mid = lerp(base, tip, 0.5f);
  Vec2 n = normalized(Vec2{-(tip.y - base.y), tip.x - base.x});
  return intersect(circle(mid + n * (radius - hw), radius), circle(mid - n * (radius - hw), radius));
}

Shape unite(Shape a, Shape b) {
  // Taken before a and b are moved into the closure, after which their bounds may no longer be
  // read.
  Rect r = unite(a.bounds, b.bounds);
  return {[a = std::move(a), b = std::move(b)](Vec2 p) { return std::min(a(p), b(p)); }, r};
}

// Needs at least one shape. Keeps them in one flat list, so many parts do not become a deep chain
// of nested calls.
Shape uniteAll(std::vector<Shape> shapes) {
  Rect r = shapes[0].bounds;
  for (const Shape& s : shapes) r = unite(r, s.bounds);
  auto shared = std::make_shared<const std::vector<Shape>>(std::move(shapes));
  return {[shared](Vec2 p) {
            float d = 1e30f;
            for (const Shape& s : *shared) d = std::min(d, s(p));
            return d;
          },
          r};
}

Shape smoothUnite(Shape a, Shape b, float k) {
  Rect r = unite(a.bounds, b.bounds);
  return {[a = std::move(a), b = std::move(b), k](Vec2 p) {
            float da = a(p), db = b(p);
            // Where the two distances differ by less than k, the result drops below the smaller
            // one and fills the crease, by at most k/4 where they are equal: k = 8 lowers it by 2.
            // k must be above zero.
            float h = std::max(k - std::fabs(da - db), 0.0f) / k;
            return std::min(da, db) - h * h * k * 0.25f;
          },
          r};
}

Shape intersect(Shape a, Shape b) {
  Rect r{std::max(a.bounds.x0, b.bounds.x0), std::max(a.bounds.y0, b.bounds.y0), std::min(a.bounds.x1, b.bounds.x1),
         std::min(a.bounds.y1, b.bounds.y1)};
  // Boxes that do not overlap would come out with negative size, so they are collapsed to an empty
  // one.
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return {[a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), b(p)); }, r};
}

Shape subtract(Shape a, Shape b) {
  // Cutting can only remove area, so the box of `a` still covers the result.
  Rect r = a.bounds;
  return {[a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), -b(p)); }, r};
}

Shape grow(Shape s, float by) {
  // A negative `by` leaves the box as it was, since the smaller shape still fits in it.
  Rect r = expand(s.bounds, std::max(by, 0.0f));
  return {[s = std::move(s), by](Vec2 p) { return s(p) - by; }, r};
}

Shape outline(Shape s, float width) {
  float hw = width * 0.5f;
  Rect r = expand(s.bounds, hw);
  return {[s = std::move(s), hw](Vec2 p) { return std::fabs(s(p)) - hw; }, r};
}

Shape transformed(Shape s, const Affine& m) {
  Affine inv = m.inverse();
  float k = m.scale();
  Rect r = m.apply(s.bounds);
  // The point goes back to the original shape's space and the answer is scaled up again: at scale
  // 2, an original distance of 3 becomes 6. Without the factor, edges and outlines would come out
  // with the wrong width.
  return {[s = std::move(s), inv, k](Vec2 p) { return s(inv.apply(p)) * k; }, r};
}

// ---------------------------------------------------------------------------------------------
// Paints

Paint solid(Color c) {
  return [c](Vec2) { return c; };
}

// `stops` must be non-empty and sorted by `at`. Values outside the range take the end colours, and
// two stops at one position make a hard step. With stops at 0, 0.5 and 1, t = 0.75 is an even mix
// of the last two.
Color sampleStops(const std::vector<Stop>& stops, float t) {
  if (t <= stops.front().at) return stops.front().color;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      float span = stops[i].at - stops[i - 1].at;
      return mix(stops[i - 1].color, stops[i].color, span > 0 ? (t - stops[i - 1].at) / span : 1.0f);
    }
  }
  return stops.back().color;
}

Paint linear(Vec2 from, Vec2 to, std::vector<Stop> stops) {
  Vec2 axis = to - from;
  // Projecting on the axis gives 0 at `from` and 1 at `to`; the floor avoids a division by zero
  // when they coincide.
  float len2 = std::max(dot(axis, axis), 1e-9f);
  return [=](Vec2 p) { return sampleStops(stops, dot(p - from, axis) / len2); };
}

Paint radial(Vec2 center, float radius, std::vector<Stop> stops) {
  return [=](Vec2 p) { return sampleStops(stops, length(p - center) / radius); };
}

// Unsigned arithmetic wraps by definition, so the same input gives the same picture on every
// platform. Zero maps to zero.
uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

static float lattice(int x, int y, uint32_t seed) {
  uint32_t h = hash32(static_cast<uint32_t>(x) * 0x9E3779B1U ^ hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77U));
  // 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}

float noise2(Vec2 p, uint32_t seed) {
  // floor, not a plain cast, so negative positions work too: -0.25 lies in cell -1 at fraction
  // 0.75.
  float fx = std::floor(p.x), fy = std::floor(p.y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = p.x - fx, ty = p.y - fy;
  // Eases the fraction so that the slope is zero at lattice points; plain linear blending would
  // show the cell borders as creases.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
  float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
  return mixf(mixf(a, b, tx), mixf(c, d, tx), ty);
}

float fbm(Vec2 p, uint32_t seed, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise2(p, seed + static_cast<uint32_t>(i) * 101U);
    norm += amp;
    amp *= 0.5f;
    // The uneven factor and the offset keep the lattices of successive octaves from lining up.
    p = p * 2.03f + Vec2{17.1f, 9.7f};
  }
  // Dividing by the summed weights (0.9375 for four octaves) keeps the result in 0..1. `octaves`
  // must be at least 1.
  return sum / norm;
}

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, kClear) {}

std::vector<uint8_t> Image::rgba8() const {
  std::vector<uint8_t> out(px_.size() * 4);
  auto to8 = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); };
  for (size_t i = 0; i < px_.size(); ++i) {
    const Color& c = px_[i];
    float a = clamp01(c.a);
    uint8_t a8 = to8(a);
    // Pixels that round to alpha 0 are written as all zeros, which also avoids dividing by zero
    // below.
    if (a8 == 0) {
      out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = out[i * 4 + 3] = 0;
      continue;
    }
    // Pixels are stored premultiplied while the output is straight, so the alpha is divided out:
    // red 0.4 at alpha 0.5 is written as 0.8, that is 204.
    out[i * 4 + 0] = to8(c.r / a);
    out[i * 4 + 1] = to8(c.g / a);
    out[i * 4 + 2] = to8(c.b / a);
    out[i * 4 + 3] = a8;
  }
  return out;
}

bool Image::writePng(const std::string& path) const {
  std::vector<uint8_t> data = rgba8();
  return stbi_write_png(path.c_str(), w_, h_, 4, data.data(), w_ * 4) != 0;
}

// ---------------------------------------------------------------------------------------------
// Canvas

template <class F>
void Canvas::raster(Rect designBounds, float pad, F&& perPixel) {
  // `pad` is in pixels and so is added after the view transform. The extra pixel leaves room for
  // the anti-aliased edge, which reaches half a pixel outside the shape.
  Rect pb = expand(view.apply(designBounds), pad + 1.0f);
  int x0 = std::max(0, static_cast<int>(std::floor(pb.x0)));
  int y0 = std::max(0, static_cast<int>(std::floor(pb.y0)));
  int x1 = std::min(img_.width(), static_cast<int>(std::ceil(pb.x1)));
  int y1 = std::min(img_.height(), static_cast<int>(std::ceil(pb.y1)));
  Affine inv = view.inverse();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // Samples at the pixel centre, hence the 0.5.
      Vec2 design = inv.apply(Vec2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
      perPixel(img_.at(x, y), design);
    }
  }
}

// `src` is straight and `dst` premultiplied, so the source colour is multiplied by its alpha here.
// Erase uses only the alpha of the source.
static void composite(Color& dst, Color src, float alpha, Blend blend) {
  float a = clamp01(src.a * alpha);
  if (a <= 0) return;
  switch (blend) {
    case Blend::Normal:
      dst.r = src.r * a + dst.r * (1 - a);
      dst.g = src.g * a + dst.g * (1 - a);
      dst.b = src.b * a + dst.b * (1 - a);
      dst.a = a + dst.a * (1 - a);
      break;
    case Blend::Add:
      dst.r += src.r * a;
      dst.g += src.g * a;
      dst.b += src.b * a;
      dst.a = std::min(1.0f, dst.a + a);
      // A premultiplied component may not exceed its alpha, so the added light is capped at it.
      dst.r = std::min(dst.r, dst.a);
      dst.g = std::min(dst.g, dst.a);
      dst.b = std::min(dst.b, dst.a);
      break;
    case Blend::Erase:
      dst.r *= 1 - a;
      dst.g *= 1 - a;
      dst.b *= 1 - a;
      dst.a *= 1 - a;
      break;
  }
}

// Distance is in pixels, negative inside. A hard edge still has a ramp one pixel wide, and a pixel
// centred on the edge gets 0.5. Softness 4 gives w = 2.5, a ramp from 2.5 inside to 2.5 outside.
static float coverage(float dPixels, float softness) {
  if (softness <= 0) return clamp01(0.5f - dPixels);
  float w = 0.5f + softness * 0.5f;
  return 1.0f - smoothstep(-w, w, dPixels);
}

void Canvas::fill(const Shape& s, const Paint& p, Blend blend, float softness) {
  float k = view.scale();
  raster(s.bounds, softness, [&](Color& dst, Vec2 q) {
    float cov = coverage(s(q) * k, softness);
    if (cov > 0) composite(dst, p(q), cov, blend);
  });
}

void Canvas::shade(const Shape& s, const Paint& base, const Material& m) {
  float k = view.scale();
  // Half a pixel in design units, so the slope is measured at the same fineness at any view scale.
  float eps = 0.5f / k;
  const float lx = -0.45f, ly = -0.62f, lz = 0.64f;  // light from the top left, towards the viewer
  float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  // Half vector between the light and a viewer looking straight on; the highlight is strongest
  // where the surface normal matches it.
  float hx = lx / ll, hy = ly / ll, hz = lz / ll + 1.0f;
  float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  hx /= hl;
  hy /= hl;
  hz /= hl;
  raster(s.bounds, 0, [&](Color& dst, Vec2 q) {
    float d = s(q);
    float cov = coverage(d * k, 0);
    if (cov <= 0) return;
    // The gradient of the distance points outwards across the nearest edge, which gives the
    // direction in which the bevel leans. It costs four more distance queries per covered pixel.
    float gx = (s(q + Vec2{eps, 0}) - s(q - Vec2{eps, 0})) / (2 * eps);
    float gy = (s(q + Vec2{0, eps}) - s(q - Vec2{0, eps})) / (2 * eps);
    float t = clamp01(-d / m.bevel);
    float u = 1 - t;
    float root = std::sqrt(std::max(1 - u * u, 0.0f));
    // Slope of a quarter-circle profile, steep at the edge and flat from `bevel` inwards. Halfway
    // in, u = 0.5 and the slope is 0.58. At the edge itself root is 0, so the floor and the cap
    // hold it at 6.
    float slope = std::min(u / std::max(root, 0.12f), 6.0f);
    float nx = gx * slope, ny = gy * slope, nz = 1.0f;
    float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= nl;
    ny /= nl;
    nz /= nl;
    float ndl = std::max(0.0f, (nx * lx + ny * ly + nz * lz) / ll);
    float ndh = std::max(0.0f, nx * hx + ny * hy + nz * hz);
    float shine = m.specular * std::pow(ndh, m.shininess);
    Color c = base(q);
    // With the default material a flat face gets 0.58 + 0.52 * 0.64, about 0.91 of its base
    // colour, before the shine is added.
    float light = m.ambient + m.diffuse * ndl;
    Color lit{std::min(1.0f, c.r * light + shine), std::min(1.0f, c.g * light + shine),
              std::min(1.0f, c.b * light + shine), c.a};
    composite(dst, lit, cov, Blend::Normal);
  });
}

void Canvas::glow(const Shape& s, float radius, Color c, Blend blend) {
  float k = view.scale();
  float rpx = radius * k;
  raster(s.bounds, rpx, [&](Color& dst, Vec2 q) {
    // Everything inside the shape counts as distance 0 and gets the full colour, so a glow lights
    // the whole shape and not only its rim. Outside, it fades to about 37% at half the radius and
    // 2% at the full radius, which must be above zero.
    float t = std::max(s(q) * k, 0.0f) / rpx;
    if (t >= 1.5f) return;
    composite(dst, c, std::exp(-4.0f * t * t), blend);
  });
}

void Canvas::shadow(const Shape& s, Vec2 offset, float blur, Color c) {
  // Offset and blur are design units, but fill expects softness in pixels, hence the scale. The
  // shadow is painted normally over what is there, so it has to come before the shape that casts
  // it.
  fill(moved(s, offset), solid(c), Blend::Normal, blur * view.scale());
}

// The callback receives pixel centres, not design positions, and its colour is blended over the
// existing picture rather than replacing it.
void Canvas::fillAll(const std::function<Color(Vec2)>& p) {
  for (int y = 0; y < img_.height(); ++y)
    for (int x = 0; x < img_.width(); ++x)
      composite(img_.at(x, y), p(Vec2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}), 1.0f,
                Blend::Normal);
}

void Canvas::clearRect(int x0, int y0, int x1, int y1) {
  for (int y = std::max(0, y0); y < std::min(img_.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img_.width(), x1); ++x) img_.at(x, y) = kClear;
}

void Canvas::drawImage(const Image& src, const Affine& place) {
  Affine toSource = (view * place).inverse();
  Rect bounds = (view * place).apply(Rect{0, 0, static_cast<float>(src.width()), static_cast<float>(src.height())});
  int x0 = std::max(0, static_cast<int>(std::floor(bounds.x0)));
  int y0 = std::max(0, static_cast<int>(std::floor(bounds.y0)));
  int x1 = std::min(img_.width(), static_cast<int>(std::ceil(bounds.x1)));
  int y1 = std::min(img_.height(), static_cast<int>(std::ceil(bounds.y1)));
  auto texel = [&](int x, int y) -> Color {
    // Reading outside the source gives transparent, so the borders of the picture fade out
    // smoothly instead of repeating the last texel.
    if (x < 0 || y < 0 || x >= src.width() || y >= src.height()) return kClear;
    return src.at(x, y);
  };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Texel centres lie at half positions, so half is taken off before splitting into cell and
      // fraction: source position 3.5 becomes 3.0, exactly texel 3 with no blending.
      Vec2 s = toSource.apply(Vec2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}) - Vec2{0.5f, 0.5f};
      float fx = std::floor(s.x), fy = std::floor(s.y);
      int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
      float tx = s.x - fx, ty = s.y - fy;
      Color a = texel(ix, iy), b = texel(ix + 1, iy), cc = texel(ix, iy + 1), d = texel(ix + 1, iy + 1);
      Color top = mix(a, b, tx), bottom = mix(cc, d, tx);
      Color p = mix(top, bottom, ty);  // premultiplied
      if (p.a <= 0) continue;
      Color& dst = img_.at(x, y);
      // p already carries its alpha, so it is added as it is; going through composite would
      // multiply by alpha a second time and darken soft edges.
      dst.r = p.r + dst.r * (1 - p.a);
      dst.g = p.g + dst.g * (1 - p.a);
      dst.b = p.b + dst.b * (1 - p.a);
      dst.a = p.a + dst.a * (1 - p.a);
    }
}

}  // namespace slots::art
