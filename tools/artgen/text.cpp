/*
 * Turns a line of text into a signed distance shape: glyphs are rasterised into one coverage mask
 * at four texels per design unit, the mask is split into inside and outside, and two distance
 * transforms merge into a field that is negative inside the letters. A text request first looks in
 * a per-font cache and builds the field on a miss. The returned shape samples that field through a
 * shared pointer, so copies are cheap and keep it alive. Measuring and building advance the pen by
 * the same rules, so changes to spacing must be made in both.
 */
#include "text.h"

#include <stb/stb_truetype.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace slots::art {

namespace {

constexpr float kSupersample = 4.0f;  // distance field texels per design unit
constexpr float kFar = 1e20f;

// One-dimensional squared distance transform (lower envelope of parabolas).
void distance1d(const std::vector<float>& f, int n, std::vector<float>& d, std::vector<int>& v, std::vector<float>& z) {
  int k = 0;
  v[0] = 0;
  z[0] = -kFar;
  z[1] = kFar;
  for (int q = 1; q < n; ++q) {
    auto fq = static_cast<float>(q);
    float s = 0;
    while (true) {
      auto vk = static_cast<float>(v[k]);
      // Crossing point of the two parabolas. If it is not right of where the last one begins, that
      // one is hidden everywhere and gets popped.
      s = ((f[q] + fq * fq) - (f[v[k]] + vk * vk)) / (2 * fq - 2 * vk);
      if (s > z[k] || k == 0) break;
      --k;
    }
    if (s <= z[k]) {  // k == 0 and the new parabola dominates everything so far
      v[0] = q;
      z[0] = -kFar;
      z[1] = kFar;
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kFar;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<float>(q)) ++k;
    float dq = static_cast<float>(q - v[k]);
    d[q] = dq * dq + f[v[k]];
  }
}

// Squared distance of every texel to the nearest texel where `feature` is true.
std::vector<float> squaredDistance(const std::vector<bool>& feature, int w, int h) {
  std::vector<float> grid(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = feature[i] ? 0.0f : kFar;
  int n = std::max(w, h);
  std::vector<float> f(n), d(n), z(n + 1);
  std::vector<int> v(n);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) f[y] = grid[static_cast<size_t>(y) * w + x];
    distance1d(f, h, d, v, z);
    for (int y = 0; y < h; ++y) grid[static_cast<size_t>(y) * w + x] = d[y];
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f[x] = grid[static_cast<size_t>(y) * w + x];
    distance1d(f, w, d, v, z);
    for (int x = 0; x < w; ++x) grid[static_cast<size_t>(y) * w + x] = d[x];
  }
  return grid;
}

struct Field {
  int w = 0, h = 0;
  Vec2 origin;              // design position of texel (0, 0)'s corner
  std::vector<float> dist;  // signed, in texels

  float sample(Vec2 p) const {
    // Values sit at texel centres, hence the half-texel shift.
    float fx = (p.x - origin.x) * kSupersample - 0.5f;
    float fy = (p.y - origin.y) * kSupersample - 0.5f;
    float cx = std::clamp(fx, 0.0f, static_cast<float>(w - 1));
    float cy = std::clamp(fy, 0.0f, static_cast<float>(h - 1));
    // Outside the grid the nearest border value is used plus the distance to that border, so the
    // field keeps growing instead of going flat.
    float extra = std::sqrt((fx - cx) * (fx - cx) + (fy - cy) * (fy - cy));
    // Stopping at w - 2 and h - 2 keeps the right and lower neighbours in range; the grid must be
    // at least 2 by 2, which the padding in build ensures.
    int x0 = std::min(static_cast<int>(cx), w - 2), y0 = std::min(static_cast<int>(cy), h - 2);
    float tx = cx - static_cast<float>(x0), ty = cy - static_cast<float>(y0);
    auto at = [&](int x, int y) { return dist[static_cast<size_t>(y) * w + x]; };
    float top = mixf(at(x0, y0), at(x0 + 1, y0), tx);
    float bottom = mixf(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
    return (mixf(top, bottom, ty) + extra) / kSupersample;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open font " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

struct Font::Impl {
  // stb_truetype keeps a pointer into these bytes, so they must stay unchanged for as long as info
  // is used.
  std::string data;
  stbtt_fontinfo info{};
  float capHeightUnits = 0;  // in font units
  // Animated titles ask for the same text every frame; its distance field is made once.
  std::mutex cacheLock;
  std::map<std::string, Shape> cache;
};

Font::Font(const std::string& path) : impl_(new Impl) {
  impl_->data = readFile(path);
  const auto* bytes = reinterpret_cast<const unsigned char*>(impl_->data.data());
  if (!stbtt_InitFont(&impl_->info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0))) {
    // The destructor does not run when a constructor throws, so the memory is released here.
    delete impl_;
    throw std::runtime_error("cannot parse font " + path);
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBox(&impl_->info, 'H', &x0, &y0, &x1, &y1);
  // The baseline is at y = 0, so the top of the H is the capital height.
  impl_->capHeightUnits = static_cast<float>(y1);
}

Font::~Font() { delete impl_; }

float Font::width(std::string_view text, float size, float tracking, float squeeze) const {
  float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, size);
  float pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each byte is one code point from 0 to 255, so a multi-byte UTF-8 character would count as
    // several glyphs. The cast keeps bytes above 127 from turning negative.
    int cp = static_cast<unsigned char>(text[i]);
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&impl_->info, cp, &advance, &lsb);
    pen += static_cast<float>(advance) * scale;
    if (i + 1 < text.size()) {
      pen +=
          static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, cp, static_cast<unsigned char>(text[i + 1]))) *
              scale +
          tracking;
    }
  }
  return pen * squeeze;
}

float Font::fit(std::string_view text, float size, float maxWidth, float tracking, float squeeze) const {
  float w = width(text, size, tracking, squeeze);
  // Without tracking, width is proportional to size, so one measurement is enough: size 100
  // measuring 500 against a limit of 400 gives 80.
  return w > maxWidth ? size * maxWidth / w : size;
}

Shape Font::text(std::string_view text, Vec2 center, float size, float tracking, float squeeze) const {
  char params[128];
  // Hexadecimal floats are exact, so two requests share an entry only when their parameters match
  // to the last bit.
  std::snprintf(params, sizeof params, "|%a|%a|%a|%a|%a", center.x, center.y, size, tracking, squeeze);
  std::string key = std::string(text) + params;
  {
    std::lock_guard<std::mutex> lock(impl_->cacheLock);
    auto found = impl_->cache.find(key);
    if (found != impl_->cache.end()) return found->second;
  }
  // Built without the lock so that other threads are not held up. Two threads may build the same
  // text; emplace then keeps the first entry and both return it.
  Shape made = build(text, center, size, tracking, squeeze);
  std::lock_guard<std::mutex> lock(impl_->cacheLock);
  return impl_->cache.emplace(key, std::move(made)).first->second;
}

Shape Font::build(std::string_view text, Vec2 center, float size, float tracking, float squeeze) const {
  const stbtt_fontinfo* info = &impl_->info;
  float px = size * kSupersample;
  float scale = stbtt_ScaleForMappingEmToPixels(info, px);
  struct Glyph {
    int cp;
    float penX;
    int x0, y0, x1, y1;
  };
  std::vector<Glyph> glyphs;
  float pen = 0;
  // Starting from a 1 by 1 box gives empty text a valid grid, whose distances are all hugely
  // positive.
  int minX = 0, minY = 0, maxX = 1, maxY = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    int cp = static_cast<unsigned char>(text[i]);
    Glyph g{cp, pen, 0, 0, 0, 0};
    // The box and the bitmap must use the same pen fraction, or the glyph would not match its box.
    float frac = pen - std::floor(pen);
    stbtt_GetCodepointBitmapBoxSubpixel(info, cp, scale, scale, frac, 0, &g.x0, &g.y0, &g.x1, &g.y1);
    int base = static_cast<int>(std::floor(pen));
    minX = std::min(minX, base + g.x0);
    maxX = std::max(maxX, base + g.x1);
    minY = std::min(minY, g.y0);
    maxY = std::max(maxY, g.y1);
    glyphs.push_back(g);
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(info, cp, &advance, &lsb);
    pen += static_cast<float>(advance) * scale;
    if (i + 1 < text.size())
      pen +=
          static_cast<float>(stbtt_GetCodepointKernAdvance(info, cp, static_cast<unsigned char>(text[i + 1]))) * scale +
          tracking * kSupersample;
  }
  float textWidth = pen;
  const int pad = static_cast<int>(6 * kSupersample);
  int w = maxX - minX + 2 * pad, h = maxY - minY + 2 * pad;
  std::vector<float> mask(static_cast<size_t>(w) * h, 0.0f);
  for (const Glyph& g : glyphs) {
    int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
    // Spaces have no pixels but have already moved the pen.
    if (gw <= 0 || gh <= 0) continue;
    std::vector<unsigned char> bitmap(static_cast<size_t>(gw) * gh);
    float frac = g.penX - std::floor(g.penX);
    stbtt_MakeCodepointBitmapSubpixel(info, bitmap.data(), gw, gh, gw, scale, scale, frac, 0, g.cp);
    int ox = static_cast<int>(std::floor(g.penX)) + g.x0 - minX + pad;
    int oy = g.y0 - minY + pad;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        float& m = mask[static_cast<size_t>(oy + y) * w + ox + x];
        // Neighbouring glyph boxes can overlap, so the larger coverage wins and no letter erases
        // another.
        m = std::max(m, static_cast<float>(bitmap[static_cast<size_t>(y) * gw + x]) / 255.0f);
      }
  }
  std::vector<bool> inside(mask.size()), outside(mask.size());
  for (size_t i = 0; i < mask.size(); ++i) {
    inside[i] = mask[i] >= 0.5f;
    outside[i] = !inside[i];
  }
  std::vector<float> toInside = squaredDistance(inside, w, h);
  std::vector<float> toOutside = squaredDistance(outside, w, h);
  auto field = std::make_shared<Field>();
  field->w = w;
  field->h = h;
  field->dist.resize(mask.size());
  // The edge lies midway between neighbouring texel centres. Texels on either side are 1 apart, so
  // they get -0.5 and 0.5 and interpolation crosses zero between them.
  for (size_t i = 0; i < mask.size(); ++i)
    field->dist[i] = inside[i] ? -(std::sqrt(toOutside[i]) - 0.5f) : std::sqrt(toInside[i]) - 0.5f;
  float capHeight = impl_->capHeightUnits * stbtt_ScaleForMappingEmToPixels(info, size);
  // Texel (pad - minX, pad - minY) is the pen origin on the baseline.
  Vec2 penOrigin{center.x - textWidth / kSupersample * 0.5f, center.y + capHeight * 0.5f};
  field->origin = {penOrigin.x - static_cast<float>(pad - minX) / kSupersample,
                   penOrigin.y - static_cast<float>(pad - minY) / kSupersample};
  Rect bounds{field->origin.x, field->origin.y, field->origin.x + static_cast<float>(w) / kSupersample,
              field->origin.y + static_cast<float>(h) / kSupersample};
  if (squeeze == 1.0f) return {[field](Vec2 p) { return field->sample(p); }, bounds};
  // Narrowing is not a similarity; scaling the distance by the mean of the two axis factors keeps
  // the edges crisp enough for the mild squeezes the titles use.
  float cx = center.x, k = (1 + squeeze) * 0.5f;
  bounds.x0 = cx + (bounds.x0 - cx) * squeeze;
  bounds.x1 = cx + (bounds.x1 - cx) * squeeze;
  // Points are mapped back to the unsqueezed field, so squeeze must not be zero. At 0.8, a point 8
  // from the centre reads the field at 10 and the distance is scaled by 0.9.
  return {[field, cx, squeeze, k](Vec2 p) { return field->sample(Vec2{cx + (p.x - cx) / squeeze, p.y}) * k; }, bounds};
}

const Font& boldFont() {
  // Initialisation of a local static is thread-safe; if loading throws, the next call tries again.
  static const Font font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  return font;
}

}  // namespace slots::art
