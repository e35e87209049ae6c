// The generator's small vector-drawing library.
//
// Every shape is a signed distance field (negative inside, in design units) with a bounding box,
// so anti-aliasing, outlines, soft shadows, glows and bevel shading all come from one distance
// query per pixel. A Canvas draws shapes into an RGBA image through a view transform (design
// units to pixels), which is how the same symbol drawing is reused at any size and scale: the win
// animation frames and the lobby cards only change the view.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slots::art {

constexpr float kPi = 3.14159265358979f;

struct Vec2 {
  float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
inline Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }
inline Vec2 normalized(Vec2 a) {
  float l = length(a);
  return l > 1e-9f ? a / l : Vec2{0, 0};
}
inline Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
// Unit vector at `angle` radians measured clockwise from "up" (image y grows downwards).
inline Vec2 dirFromTop(float angle) { return {std::sin(angle), -std::cos(angle)}; }
inline Vec2 rotated(Vec2 a, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline float mixf(float a, float b, float t) { return a + (b - a) * t; }

// Straight (not premultiplied) colour, components 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};
Color hex(uint32_t rgb, float alpha = 1.0f);
Color mix(Color a, Color b, float t);
inline Color lighten(Color c, float t) { return mix(c, Color{1, 1, 1, c.a}, t); }
inline Color darken(Color c, float t) { return mix(c, Color{0, 0, 0, c.a}, t); }
inline Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
Color hsv(float hueDegrees, float s, float v, float alpha = 1.0f);
inline const Color kWhite{1, 1, 1, 1};
inline const Color kBlack{0, 0, 0, 1};
inline const Color kClear{0, 0, 0, 0};

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  Vec2 center() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
};
Rect unite(Rect a, Rect b);
Rect expand(Rect r, float by);

// Similarity-friendly affine map p' = M p + t. Shapes only go through similarities (uniform scale,
// rotation, translation), which keep distances proportional.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine inverse() const;
  float scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
  Rect apply(Rect r) const;
  static Affine translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine scaling(float s, Vec2 about = {0, 0});
  static Affine rotation(float radians, Vec2 about = {0, 0});
};
Affine operator*(const Affine& outer, const Affine& inner);  // inner first, then outer

// ---------------------------------------------------------------------------------------------
// Shapes: signed distance (design units) plus a conservative bounding box.
struct Shape {
  std::function<float(Vec2)> dist;
  Rect bounds;
  float operator()(Vec2 p) const { return dist(p); }
};

Shape circle(Vec2 c, float r);
Shape ellipse(Vec2 c, float rx, float ry);
Shape roundRect(Rect r, float radius);
Shape polygon(std::vector<Vec2> points);
Shape star(Vec2 c, float rOuter, float rInner, int points, float rotation = 0, float rounding = 0);
Shape segment(Vec2 a, Vec2 b, float width);                    // capsule
Shape polyline(const std::vector<Vec2>& points, float width);  // union of capsules
Shape bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float width, int steps = 24);
// A tube whose radius varies along the sampled path (dense union of discs).
Shape tube(const std::vector<Vec2>& points, const std::vector<float>& radii);
Shape ring(Vec2 c, float r, float width);
Shape sector(Vec2 c, float r, float fromAngle, float toAngle);  // angles clockwise from up
Shape heart(Vec2 c, float size, float rotation = 0);
Shape leaf(Vec2 base, Vec2 tip, float width);  // pointed lens between two points

Shape unite(Shape a, Shape b);
Shape uniteAll(std::vector<Shape> shapes);
Shape smoothUnite(Shape a, Shape b, float k);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape grow(Shape s, float by);        // positive grows, negative shrinks
Shape outline(Shape s, float width);  // band of `width` centred on the edge
Shape transformed(Shape s, const Affine& m);
inline Shape moved(Shape s, Vec2 by) { return transformed(std::move(s), Affine::translate(by)); }
inline Shape scaled(Shape s, float k, Vec2 about) { return transformed(std::move(s), Affine::scaling(k, about)); }
inline Shape rotatedShape(Shape s, float radians, Vec2 about) {
  return transformed(std::move(s), Affine::rotation(radians, about));
}

// ---------------------------------------------------------------------------------------------
// Paints: colour as a function of the design-space position.
using Paint = std::function<Color(Vec2)>;
struct Stop {
  float at;
  Color color;
};
Paint solid(Color c);
Paint linear(Vec2 from, Vec2 to, std::vector<Stop> stops);
Paint radial(Vec2 center, float radius, std::vector<Stop> stops);
Color sampleStops(const std::vector<Stop>& stops, float t);

// Deterministic value noise in [0, 1] and its fractal sum, for textures.
float noise2(Vec2 p, uint32_t seed);
float fbm(Vec2 p, uint32_t seed, int octaves = 4);
uint32_t hash32(uint32_t x);

// ---------------------------------------------------------------------------------------------
// Pictures.
class Image {
 public:
  Image(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  // Premultiplied colour of a pixel.
  Color& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
  const Color& at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
  // 8-bit straight RGBA, row-major.
  std::vector<uint8_t> rgba8() const;
  // Writes an RGBA PNG; returns false when the file cannot be written.
  bool writePng(const std::string& path) const;

 private:
  int w_, h_;
  std::vector<Color> px_;
};

enum class Blend { Normal, Add, Erase };

// Lighting for Canvas::shade: a pillow-shaped bevel of `bevel` design units lit from the top left.
struct Material {
  float bevel = 14;
  float ambient = 0.58f;
  float diffuse = 0.52f;
  float specular = 0.55f;
  float shininess = 28;
};

class Canvas {
 public:
  explicit Canvas(Image& target) : img_(target) {}
  Image& image() { return img_; }
  Affine view;  // design units -> pixels

  // Fills the shape; `softness` widens the edge ramp by that many pixels (blurred edge).
  void fill(const Shape& s, const Paint& p, Blend blend = Blend::Normal, float softness = 0);
  void fill(const Shape& s, Color c, Blend blend = Blend::Normal, float softness = 0) {
    fill(s, solid(c), blend, softness);
  }
  // Fills with bevel lighting: the base colour is darkened away from the light and gets a
  // specular highlight, which gives flat shapes a glossy, rounded look.
  void shade(const Shape& s, const Paint& base, const Material& m = {});
  void shade(const Shape& s, Color base, const Material& m = {}) { shade(s, solid(base), m); }
  void stroke(const Shape& s, float width, Color c) { fill(outline(s, width), c); }
  // Soft light outside (and just inside) the edge, added to what is there.
  void glow(const Shape& s, float radius, Color c, Blend blend = Blend::Add);
  void shadow(const Shape& s, Vec2 offset, float blur, Color c);
  // Fills the whole picture, whatever the view.
  void fillAll(const std::function<Color(Vec2 pixel)>& p);
  // Sets every pixel of the rectangle (pixel coordinates) to transparent.
  void clearRect(int x0, int y0, int x1, int y1);
  // Draws a picture whose pixel (0, 0)..(w, h) maps to design space through `place`, sampled
  // bilinearly.
  void drawImage(const Image& src, const Affine& place);

 private:
  template <class F>
  void raster(Rect designBounds, float pad, F&& perPixel);
  Image& img_;
};

}  // namespace slots::art
