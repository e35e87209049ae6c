// Drawing the engine's scene with an SDL_Renderer.
//
// Sections: output mapping and quads, texture cache, text cache, panel looks, the UI walk,
// the world pass, the UI pass, recording and drawing a frame, hit-testing, layout queries.
//
// Everything is drawn as quads in output pixels: axis-aligned ones through SDL_RenderCopyExF
// (the fast path of every renderer, the software one included), rotated ones and lines through
// SDL_RenderGeometry. A frame's walk over the scene records its quads (DrawOp) once; the
// fingerprint, the place where it differs from the frame on show and the drawing all come
// from that record. On the software renderer, whose output keeps its pixels, a frame is drawn
// again only there: a spinning machine redraws its reels, not the panels and the backdrop.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/sdl/front_end_local.h"
#include "platform/sdl/picture_prefetch.h"
#include "platform/sdl/sdl_addons.h"

namespace slots::sdl {
namespace {

// --- output mapping and quads -------------------------------------------------------------------

glm::vec2 ToOutput(const Viewport& v, glm::vec2 layout) {
  return {v.x + layout.x * v.scale, v.y + (kLayoutHeight - layout.y) * v.scale};
}

Uint8 ToByte(float f) { return static_cast<Uint8>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

// Set while a frame is recorded (SdlFrontEnd::Impl::Record): the passes walk the scene and
// every draw and clip is noted as a DrawOp instead of made. One walk decides what a frame
// shows, what its fingerprint is and where it differs from the frame on show.
struct Recorder {
  std::vector<DrawOp>* ops = nullptr;
  SDL_Rect output{0, 0, 0, 0};  // the whole output
  bool clipped = false;
  SDL_Rect clip{0, 0, 0, 0};
  bool inTarget = false;
  // The fingerprint of each camera picture drawn so far in this frame.
  std::vector<std::pair<const RenderTarget*, uint64_t>> passes;
};
Recorder* g_rec = nullptr;

// The clip rectangle of the output (null: none) for the draws that follow.
void ClipTo(SDL_Renderer* r, const SDL_Rect* rect) {
  if (g_rec) {
    g_rec->clipped = rect != nullptr;
    if (rect) g_rec->clip = *rect;
    return;
  }
  SDL_RenderSetClipRect(r, rect);
}

// One quad: corners in output pixels in the order bottom-left, bottom-right, top-right,
// top-left of the picture, and the texture coordinates (u right, v down) at those corners.
struct Quad {
  glm::vec2 p[4];
  glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
};

// Copies `from` (all of it, or `part`) straight into the software renderer's target at `to`,
// under the renderer's clip, coloured by `tint` when given (the blitter multiplies as it
// copies). False when the blit failed and the caller should draw through the renderer.
// Set when a draw went to the renderer's queue since the last flush: a direct blit must come
// after it, and only then is a flush needed (most frames flush once, at the present).
bool g_queued = false;

bool BlitDirect(SDL_Renderer* r, SDL_Surface* target, SDL_Surface* from, const SDL_Rect* part, SDL_Rect to,
                const SDL_Color* tint) {
  if (g_queued) SDL_RenderFlush(r);  // what the renderer queued lies below this
  g_queued = false;
  SDL_Rect clip;
  if (SDL_RenderIsClipEnabled(r)) {
    SDL_RenderGetClipRect(r, &clip);
    SDL_SetClipRect(target, &clip);
  } else {
    SDL_SetClipRect(target, nullptr);
  }
  if (tint) {
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceColorMod(from, tint->r, tint->g, tint->b);
    SDL_SetSurfaceAlphaMod(from, tint->a);
  }
  const int result = SDL_BlitSurface(from, part, target, &to);
  if (tint) {
    SDL_SetSurfaceColorMod(from, 255, 255, 255);
    SDL_SetSurfaceAlphaMod(from, 255);
  }
  return result == 0;
}

bool AxisAligned(const Quad& q) {
  return Near(q.p[0].y, q.p[1].y) && Near(q.p[1].x, q.p[2].x) && Near(q.p[2].y, q.p[3].y) && Near(q.p[3].x, q.p[0].x);
}

// Draws a quad with a picture (null: a flat colour). `cache` allows drawing a scaled copy of
// the picture on the software renderer.
void PaintQuad(SDL_Renderer* r, const Tex* pic, const Quad& q, SDL_Color c, TextureCache* cache) {
  if (c.a == 0) return;
  if (pic && !pic->valid()) return;
  SDL_Texture* tex = nullptr;
  bool axisAligned = AxisAligned(q);
  if (axisAligned) {
    float x0 = std::min(q.p[0].x, q.p[1].x), x1 = std::max(q.p[0].x, q.p[1].x);
    float y0 = std::min(q.p[1].y, q.p[2].y), y1 = std::max(q.p[1].y, q.p[2].y);
    if (x1 - x0 < 0.01f || y1 - y0 < 0.01f) return;
    SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
    if (!pic) {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(r, &dst);
      g_queued = true;
      return;
    }
    // Texture coordinates at the left/right and top/bottom edges of the output rectangle.
    bool leftIsFirst = q.p[0].x <= q.p[1].x;
    float uLeft = leftIsFirst ? q.uv[0].x : q.uv[1].x, uRight = leftIsFirst ? q.uv[1].x : q.uv[0].x;
    bool topIsSecond = q.p[2].y <= q.p[1].y;  // p[2] (top of picture) higher on the output
    float vTop = topIsSecond ? q.uv[2].y : q.uv[1].y, vBottom = topIsSecond ? q.uv[1].y : q.uv[2].y;
    const int tw = pic->width, th = pic->height;
    float su0 = std::min(uLeft, uRight), su1 = std::max(uLeft, uRight);
    float sv0 = std::min(vTop, vBottom), sv1 = std::max(vTop, vBottom);
    SDL_Rect src{static_cast<int>(std::lround(su0 * tw)), static_cast<int>(std::lround(sv0 * th)), 0, 0};
    src.w = static_cast<int>(std::lround(su1 * tw)) - src.x;
    src.h = static_cast<int>(std::lround(sv1 * th)) - src.y;
    if (src.w <= 0 || src.h <= 0) return;
    int flip = SDL_FLIP_NONE;
    if (uLeft > uRight) flip |= SDL_FLIP_HORIZONTAL;
    if (vTop > vBottom) flip |= SDL_FLIP_VERTICAL;
    SDL_Rect dstInt{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
    dstInt.w = static_cast<int>(std::lround(x1)) - dstInt.x;
    dstInt.h = static_cast<int>(std::lround(y1)) - dstInt.y;
    bool wholePicture = src.x == 0 && src.y == 0 && src.w == tw && src.h == th;
    bool plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
    if (cache && cache->software() && flip == SDL_FLIP_NONE) {
      bool native = dstInt.w == tw && dstInt.h == th;
      // Part of a picture at its own scale (bars, frames of a strip) is blitted as it is.
      bool unscaledPart = !wholePicture && src.w == dstInt.w && src.h == dstInt.h;
      if (SDL_Surface* target = cache->directTarget(); target && (wholePicture || unscaledPart)) {
        SDL_Surface* from = nullptr;
        if (native || unscaledPart) {
          from = plain ? pic->blit : pic->surface;
        } else if (!pic->transient) {
          from = plain ? cache->ScaledBlit(*pic, dstInt.w, dstInt.h) : cache->TintBlit(*pic, dstInt.w, dstInt.h);
        }
        if (from && BlitDirect(r, target, from, unscaledPart ? &src : nullptr, dstInt, plain ? nullptr : &c)) return;
      }
      if (wholePicture && !native && !pic->transient) {
        tex = cache->Scaled(*pic, dstInt.w, dstInt.h);
        src = SDL_Rect{0, 0, dstInt.w, dstInt.h};
      }
    }
    if (!tex) tex = TextureOf(r, *pic);
    if (!tex) return;
    // An opaque picture drawn whole needs no blending: a plain copy is much cheaper.
    SDL_SetTextureBlendMode(tex, pic->opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    if (tex != pic->texture) {
      SDL_RenderCopy(r, tex, &src, &dstInt);
    } else {
      SDL_RenderCopyExF(r, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
    g_queued = true;
    return;
  }
  // A whole picture turned by a quarter (a label along a spoke of the wheel): SDL's software
  // renderer draws axis-aligned triangles with a plain stretch, which cannot turn a picture, so
  // such a quad is drawn as a turned copy instead.
  if (pic && !(tex = TextureOf(r, *pic))) return;
  const Quad plainUv{};
  bool defaultUv = true;
  for (int i = 0; i < 4; ++i) defaultUv = defaultUv && q.uv[i] == plainUv.uv[i];
  const bool quarterTurn = tex && defaultUv && Near(q.p[0].x, q.p[1].x) && Near(q.p[1].y, q.p[2].y) &&
                           Near(q.p[2].x, q.p[3].x) && Near(q.p[3].y, q.p[0].y);
  if (quarterTurn) {
    const float w = std::fabs(q.p[1].y - q.p[0].y), h = std::fabs(q.p[2].x - q.p[1].x);
    if (w < 0.01f || h < 0.01f) return;
    const glm::vec2 centre = (q.p[0] + q.p[2]) * 0.5f;
    const SDL_FRect dst{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    // The picture's right points down the output (a clockwise quarter) or up; its top then
    // points right or left unless the quad mirrors it.
    const bool clockwise = q.p[1].y > q.p[0].y;
    const bool topRight = q.p[2].x > q.p[1].x;
    const SDL_RendererFlip flip = clockwise == topRight ? SDL_FLIP_NONE : SDL_FLIP_VERTICAL;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_RenderCopyExF(r, tex, nullptr, &dst, clockwise ? 90.0 : 270.0, nullptr, flip);
    g_queued = true;
    return;
  }
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = {q.p[i].x, q.p[i].y};
    v[i].color = c;
    v[i].tex_coord = {q.uv[i].x, q.uv[i].y};
  }
  static const int indices[6] = {0, 1, 2, 0, 2, 3};
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
  } else {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  }
  SDL_RenderGeometry(r, tex, v, 4, indices, 6);
  g_queued = true;
}

// True when the quad drawn under a smaller clip gives the same pixels inside it as drawn
// whole (what a redraw of only a changed part of the output relies on): flat rectangles and
// pictures copied unscaled or from a copy made at their size. The renderer's own stretch
// and its triangles sample from where the clip starts, and are redrawn whole instead.
bool ClipsExactly(const Tex* pic, const Quad& q, bool scaledCopies) {
  if (!AxisAligned(q)) return false;
  if (!pic) return true;
  if (!scaledCopies || q.uv[0].x > q.uv[1].x || q.uv[2].y > q.uv[1].y) return false;  // flipped
  if (q.p[0].x > q.p[1].x || q.p[2].y > q.p[1].y) return false;
  const float w = q.p[1].x - q.p[0].x, h = q.p[1].y - q.p[2].y;
  const float uw = (q.uv[1].x - q.uv[0].x) * static_cast<float>(pic->width);
  const float vh = (q.uv[1].y - q.uv[2].y) * static_cast<float>(pic->height);
  const bool whole = Near(q.uv[0].x, 0) && Near(q.uv[1].x, 1) && Near(q.uv[2].y, 0) && Near(q.uv[1].y, 1);
  const bool unscaled = std::fabs(w - uw) < 0.5f && std::fabs(h - vh) < 0.5f;
  return unscaled || (whole && !pic->transient);
}

// Notes a quad with a picture (null: a flat colour) for the frame being recorded; `target`:
// the picture is that camera's. `cache` allows drawing a scaled copy of the picture on the
// software renderer.
void DrawQuad(SDL_Renderer* r, const Tex* pic, const Quad& q, SDL_Color c, TextureCache* cache = nullptr,
              const std::shared_ptr<RenderTarget>* target = nullptr) {
  if (c.a == 0) return;
  if (pic && !target && !pic->valid()) return;
  if (!g_rec) {
    PaintQuad(r, pic, q, c, cache);
    return;
  }
  DrawOp& op = g_rec->ops->emplace_back();
  op.kind = DrawOp::Kind::Quad;
  op.inTarget = g_rec->inTarget;
  op.clipped = g_rec->clipped;
  op.clip = g_rec->clip;
  op.color = c;
  op.scaledCopies = cache != nullptr;
  for (int i = 0; i < 4; ++i) {
    op.p[i] = q.p[i];
    op.uv[i] = q.uv[i];
  }
  Fingerprint key;
  key.Add(op.kind);
  key.Add(op.inTarget);
  key.Add(op.clipped);
  if (op.clipped) key.Add(op.clip);
  key.Add(q);
  key.Add(c);
  key.Add(op.scaledCopies);
  if (target) {
    op.hasOwn = true;
    op.own = *pic;
    op.target = *target;
    key.Add(target->get());
    for (const auto& [t, print] : g_rec->passes)
      if (t == target->get()) key.Add(print);
  } else if (pic) {
    if (pic->transient) {
      op.hasOwn = true;
      op.own = *pic;
    } else {
      op.pic = pic;
    }
    // The surface where there is one: a texture made later must not read as a change.
    key.Add(pic->surface ? static_cast<const void*>(pic->surface) : static_cast<const void*>(pic->texture));
    key.Add(pic->width);
    key.Add(pic->height);
  } else {
    key.Add(nullptr);
  }
  op.exact = ClipsExactly(pic, q, op.scaledCopies) && !target;
  key.Add(op.exact);
  op.key = key.value();
  glm::vec2 lo = q.p[0], hi = q.p[0];
  for (const glm::vec2& p : q.p) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // A pixel of margin: the renderer rounds float edges its own way.
  const int x0 = static_cast<int>(std::floor(lo.x)) - 1, y0 = static_cast<int>(std::floor(lo.y)) - 1;
  SDL_Rect box{x0, y0, static_cast<int>(std::ceil(hi.x)) + 1 - x0, static_cast<int>(std::ceil(hi.y)) + 1 - y0};
  const SDL_Rect& within = op.clipped ? op.clip : g_rec->output;
  if (!SDL_IntersectRect(&box, &within, &op.bounds)) op.bounds = SDL_Rect{0, 0, 0, 0};
  // An opaque picture copied whole (the backdrop) hides what was drawn under it: the rounded
  // rectangle the copy fills, as PaintQuad rounds it.
  const bool plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
  if (pic && !op.hasOwn && pic->opaque && plain && op.exact) {
    SDL_Rect fills{static_cast<int>(std::lround(lo.x)), static_cast<int>(std::lround(lo.y)), 0, 0};
    fills.w = static_cast<int>(std::lround(hi.x)) - fills.x;
    fills.h = static_cast<int>(std::lround(hi.y)) - fills.y;
    if (!SDL_IntersectRect(&fills, &within, &op.cover)) op.cover = SDL_Rect{0, 0, 0, 0};
  }
}

// The quad of a local rectangle (x, y, w, h) through a local-to-layout matrix.
Quad RectQuad(const glm::mat4& m, glm::vec4 rect, const Viewport& v) {
  Quad q;
  glm::vec2 local[4] = {
      {rect.x, rect.y}, {rect.x + rect.z, rect.y}, {rect.x + rect.z, rect.y + rect.w}, {rect.x, rect.y + rect.w}};
  for (int i = 0; i < 4; ++i) q.p[i] = ToOutput(v, glm::vec2(m * glm::vec4(local[i], 0.0f, 1.0f)));
  return q;
}

float LayoutScaleOf(const glm::mat4& m) { return glm::length(glm::vec3(m[0])); }

}  // namespace

// --- texture cache ------------------------------------------------------------------------------

TextureCache::~TextureCache() {
  for (auto& [key, e] : scaled_) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.blit) SDL_FreeSurface(e.blit);
    if (e.argb) SDL_FreeSurface(e.argb);
  }
  for (auto& [path, tex] : byPath_) Free(tex);
  for (auto& [key, entry] : byData_) Free(entry.tex);
}

void TextureCache::Free(Tex& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  if (t.surface) SDL_FreeSurface(t.surface);
  if (t.blit) SDL_FreeSurface(t.blit);
  t = Tex{};
}

namespace {
// A copy of an ARGB8888 surface ready for direct blits onto the XRGB output: opaque pictures
// as XRGB (a plain row copy), others RLE-coded with alpha blending.
SDL_Surface* BlitReady(SDL_Surface* argb, bool opaque) {
  SDL_Surface* s = SDL_ConvertSurfaceFormat(argb, opaque ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return nullptr;
  if (opaque) {
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  } else {
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceRLE(s, 1);
  }
  return s;
}
}  // namespace

TextureCache::Decoded TextureCache::Decode(SDL_Surface* loaded, bool software) {
  Decoded d;
  if (!loaded) return d;
  SDL_Surface* s = loaded;  // already ARGB when decoded during the launch (picture_prefetch.h)
  if (loaded->format->format != SDL_PIXELFORMAT_ARGB8888 || loaded->flags & SDL_PREALLOC) {
    s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
  }
  if (!s) return d;
  d.opaque = true;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h && d.opaque; ++y) {
    const Uint32* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] >> 24) != 0xFF) {
        d.opaque = false;
        break;
      }
  }
  SDL_UnlockSurface(s);
  d.argb = s;
  if (software) d.blit = BlitReady(s, d.opaque);
  return d;
}

Tex TextureCache::Finish(const Decoded& d) {
  Tex t;
  SDL_Surface* s = d.argb;
  if (!s) return t;
  t.width = s->w;
  t.height = s->h;
  t.opaque = d.opaque;
  if (software_) {
    t.surface = s;
    t.blit = d.blit;
    return t;
  }
  t.texture = SDL_CreateTextureFromSurface(renderer_, s);
  if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
  SDL_FreeSurface(s);
  return t;
}

namespace {
SDL_Surface* LoadPicture(const std::string& file) {
  if (SDL_Surface* early = TakePrefetched(file)) return early;  // decoded during the launch
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) std::fprintf(stderr, "sdl: cannot load \"%s\": %s\n", file.c_str(), IMG_GetError());
  return loaded;
}
}  // namespace

bool TextureCache::LoadCollected() {
  if (wanted_.empty()) return false;
  std::vector<Decoded> out(wanted_.size());
  std::atomic<size_t> next{0};
  const bool software = software_;
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < wanted_.size();) out[i] = Decode(LoadPicture(wanted_[i].second), software);
  };
#ifdef __EMSCRIPTEN__
  const size_t threads = 1;  // no threads in the browser: one picture after another
#else
  const size_t threads = std::min<size_t>(wanted_.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
#endif
  std::vector<std::thread> pool;
  for (size_t k = 1; k < threads; ++k) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (size_t i = 0; i < wanted_.size(); ++i) {
    Tex t = Finish(out[i]);
    t.lastUse = frame_;
    t.scene = scene_;
    byPath_.emplace(wanted_[i].first, t);
  }
  wanted_.clear();
  wantedPaths_.clear();
  return true;
}

SDL_Texture* TextureOf(SDL_Renderer* renderer, const Tex& t) {
  if (!t.texture && t.surface) {
    t.texture = SDL_CreateTextureFromSurface(renderer, t.surface);
    if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
  }
  return t.texture;
}

const Tex* TextureCache::Get(const Sprite& sprite) {
  if (!sprite) return nullptr;
  const SpriteData* d = sprite.get();
  if (!d->path.empty()) {
    auto it = byPath_.find(d->path);
    if (it != byPath_.end()) {
      it->second.lastUse = frame_;
      it->second.scene = scene_;
      return it->second.valid() ? &it->second : nullptr;
    }
    Tex t;
    if (auto file = resources::Resolve(d->path, {".png", ".jpg"})) {
      if (collecting_) {
        if (wantedPaths_.insert(d->path).second) wanted_.emplace_back(d->path, file->string());
        return nullptr;
      }
      t = Make(LoadPicture(file->string()));
    } else {
      std::fprintf(stderr, "sdl: no picture file for \"%s\"\n", d->path.c_str());
    }
    t.lastUse = frame_;
    t.scene = scene_;
    auto [pos, inserted] = byPath_.emplace(d->path, t);
    return pos->second.valid() ? &pos->second : nullptr;
  }
  // A picture made in memory (a downloaded avatar): keyed by its data, which the entry keeps
  // alive so the address cannot be reused; entries unused for a while are dropped.
  auto it = byData_.find(d);
  if (it != byData_.end()) {
    it->second.lastUse = frame_;
    it->second.tex.scene = scene_;
    return it->second.tex.valid() ? &it->second.tex : nullptr;
  }
  Tex t;
  if (d->width > 0 && d->height > 0 && d->rgba.size() == static_cast<size_t>(d->width) * d->height * 4) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, d->width, d->height, 32, SDL_PIXELFORMAT_RGBA32);
    if (s) {
      SDL_LockSurface(s);
      for (int y = 0; y < d->height; ++y)
        std::memcpy(static_cast<Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch,
                    d->rgba.data() + static_cast<size_t>(y) * d->width * 4, static_cast<size_t>(d->width) * 4);
      SDL_UnlockSurface(s);
    }
    t = Make(s);
  }
  t.scene = scene_;
  auto [pos, inserted] = byData_.emplace(d, MemoryEntry{sprite, t, frame_});
  return pos->second.tex.valid() ? &pos->second.tex : nullptr;
}

TextureCache::ScaledEntry* TextureCache::FindScaled(const Tex& tex, int w, int h) {
  if (!tex.surface || w <= 0 || h <= 0 || (w == tex.width && h == tex.height) || w > 4096 || h > 4096) return nullptr;
  auto key = std::make_tuple(&tex, w, h);
  auto it = scaled_.find(key);
  if (it != scaled_.end()) {
    it->second.lastUse = frame_;
    return &it->second;
  }
  ScaledEntry e;
  e.lastUse = frame_;
  if (SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_Rect to{0, 0, w, h};
    if (SDL_SoftStretchLinear(tex.surface, nullptr, dst, &to) == 0) e.blit = BlitReady(dst, tex.opaque);
    SDL_FreeSurface(dst);
  }
  if (!e.blit) {
    if (e.blit) SDL_FreeSurface(e.blit);
    if (e.argb) SDL_FreeSurface(e.argb);
    return nullptr;
  }
  return &scaled_.emplace(key, e).first->second;
}

SDL_Texture* TextureCache::Scaled(const Tex& tex, int w, int h) {
  ScaledEntry* e = FindScaled(tex, w, h);
  if (!e) return TextureOf(renderer_, tex);
  if (!e->texture) {  // made from the blit copy on first use: most scaled copies are only blitted
    e->texture = SDL_CreateTextureFromSurface(renderer_, e->blit);
    if (e->texture) SDL_SetTextureBlendMode(e->texture, SDL_BLENDMODE_BLEND);
  }
  return e->texture ? e->texture : TextureOf(renderer_, tex);
}

SDL_Surface* TextureCache::ScaledBlit(const Tex& tex, int w, int h) {
  ScaledEntry* e = FindScaled(tex, w, h);
  return e ? e->blit : nullptr;
}

SDL_Surface* TextureCache::TintBlit(const Tex& tex, int w, int h) {
  if (w == tex.width && h == tex.height) return tex.surface;
  ScaledEntry* e = FindScaled(tex, w, h);
  if (!e) return nullptr;
  if (!e->argb) {
    // Made only for a copy that is ever drawn tinted: most never are, and memory counts.
    if (SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_Rect to{0, 0, w, h};
      if (SDL_SoftStretchLinear(tex.surface, nullptr, dst, &to) == 0) {
        SDL_SetSurfaceBlendMode(dst, SDL_BLENDMODE_BLEND);
        e->argb = dst;
      } else {
        SDL_FreeSurface(dst);
      }
    }
  }
  return e->argb;
}

void TextureCache::EndFrame() {
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    if (frame_ - it->second.lastUse > 120) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      if (it->second.blit) SDL_FreeSurface(it->second.blit);
      if (it->second.argb) SDL_FreeSurface(it->second.argb);
      it = scaled_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = byData_.begin(); it != byData_.end();) {
    if (frame_ - it->second.lastUse < 600) {
      ++it;
      continue;
    }
    DropScaledOf(&it->second.tex);  // their keys hold its address
    Free(it->second.tex);
    it = byData_.erase(it);
  }
  // Packaged pictures of scenes left behind (a failed load stays remembered, not retried).
  for (auto it = byPath_.begin(); it != byPath_.end();) {
    if (!it->second.valid() || frame_ - it->second.lastUse < 600) {
      ++it;
      continue;
    }
    DropScaledOf(&it->second);
    Free(it->second);
    it = byPath_.erase(it);
  }
}

void TextureCache::EnterScene(const std::string& name) {
  auto [it, added] = sceneIds_.try_emplace(name, static_cast<unsigned>(sceneIds_.size() + 1));
  if (it->second == scene_) return;
  previousScene_ = scene_;
  scene_ = it->second;
  sceneChanged_ = true;
  auto leftBehind = [this](const Tex& t) { return t.valid() && t.scene != scene_ && t.scene != previousScene_; };
  bool dropped = false;
  for (auto e = byPath_.begin(); e != byPath_.end();) {
    if (!leftBehind(e->second)) {
      ++e;
      continue;
    }
    DropScaledOf(&e->second);
    Free(e->second);
    e = byPath_.erase(e);
    dropped = true;
  }
  for (auto e = byData_.begin(); e != byData_.end();) {
    if (!leftBehind(e->second.tex)) {
      ++e;
      continue;
    }
    DropScaledOf(&e->second.tex);
    Free(e->second.tex);
    e = byData_.erase(e);
    dropped = true;
  }
  // Scaled copies are remade from the pictures kept as soon as they are drawn: the scene left
  // keeps only its pictures.
  for (auto& [key, e] : scaled_) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.blit) SDL_FreeSurface(e.blit);
    if (e.argb) SDL_FreeSurface(e.argb);
    dropped = true;
  }
  scaled_.clear();
#ifdef __GLIBC__
  // The pictures were large blocks; hand the pages back rather than keep them for later.
  if (dropped) malloc_trim(0);
#else
  (void)dropped;
#endif
}

void TextureCache::DropScaledOf(const Tex* tex) {
  for (auto sc = scaled_.begin(); sc != scaled_.end();) {
    if (std::get<0>(sc->first) == tex) {
      if (sc->second.texture) SDL_DestroyTexture(sc->second.texture);
      if (sc->second.blit) SDL_FreeSurface(sc->second.blit);
      if (sc->second.argb) SDL_FreeSurface(sc->second.argb);
      sc = scaled_.erase(sc);
    } else {
      ++sc;
    }
  }
}

// --- text cache ---------------------------------------------------------------------------------

TextCache::TextCache(SDL_Renderer* renderer, std::string fontFile)
    : renderer_(renderer), fontFile_(std::move(fontFile)) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    std::fprintf(stderr, "sdl: text is off, SDL_ttf did not start: %s\n", TTF_GetError());
    return;
  }
  SDL_RWops* probe = SDL_RWFromFile(fontFile_.c_str(), "rb");
  if (!probe) {
    std::fprintf(stderr, "sdl: text is off, font \"%s\" is missing (install fonts-dejavu-core)\n", fontFile_.c_str());
    return;
  }
  SDL_RWclose(probe);
  fontOk_ = true;
}

TextCache::~TextCache() {
  for (auto& [key, e] : texts_) {
    if (e.piece.texture) SDL_DestroyTexture(e.piece.texture);
    if (e.piece.surface) SDL_FreeSurface(e.piece.surface);
  }
  for (auto& [size, font] : fonts_)
    if (font) TTF_CloseFont(font);
}

TTF_Font* TextCache::Font(int pixelSize) {
  if (!fontOk_) return nullptr;
  pixelSize = std::clamp(pixelSize, 4, 256);
  auto it = fonts_.find(pixelSize);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), pixelSize);
  if (!f && !warned_) {
    warned_ = true;
    std::fprintf(stderr, "sdl: cannot open font \"%s\": %s\n", fontFile_.c_str(), TTF_GetError());
  }
  fonts_.emplace(pixelSize, f);
  return f;
}

int TextCache::Measure(int pixelSize, const std::string& text) {
  if (text.empty()) return 0;
  auto key = std::make_pair(std::clamp(pixelSize, 4, 256), text);
  if (auto it = widths_.find(key); it != widths_.end()) {
    it->second.lastUse = frame_;
    return it->second.width;
  }
  TTF_Font* f = Font(key.first);
  if (!f) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) w = 0;
  widths_.emplace(std::move(key), Width{w, frame_});
  return w;
}

TextCache::Piece TextCache::Get(int pixelSize, const std::string& text) {
  if (text.empty()) return {};
  auto key = std::make_pair(std::clamp(pixelSize, 4, 256), text);
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    it->second.lastUse = frame_;
    return it->second.piece;
  }
  Piece piece;
  if (TTF_Font* f = Font(key.first)) {
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})) {
      piece.texture = SDL_CreateTextureFromSurface(renderer_, s);
      piece.width = s->w;
      piece.height = s->h;
      if (piece.texture) SDL_SetTextureBlendMode(piece.texture, SDL_BLENDMODE_BLEND);
      if (piece.texture && s->format->format == SDL_PIXELFORMAT_ARGB8888) {
        piece.surface = s;  // kept for direct blits: text is always tinted
      } else {
        SDL_FreeSurface(s);
      }
    }
  }
  if (piece.texture) bytes_ += static_cast<size_t>(piece.width) * piece.height * 4 * (piece.surface ? 2 : 1);
  texts_.emplace(std::move(key), Entry{piece, frame_});
  return piece;
}

void TextCache::Drop(Entry& e) {
  if (e.piece.texture) {
    SDL_DestroyTexture(e.piece.texture);
    bytes_ -= std::min(bytes_, static_cast<size_t>(e.piece.width) * e.piece.height * 4 * (e.piece.surface ? 2 : 1));
  }
  if (e.piece.surface) SDL_FreeSurface(e.piece.surface);
  e.piece = Piece{};
}

void TextCache::DropUnused() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->second.lastUse == frame_) {
      ++it;
      continue;
    }
    Drop(it->second);
    it = texts_.erase(it);
  }
}

void TextCache::EndFrame() {
  if (bytes_ > kMaxBytes) {
    // The longest unused first, never one drawn in this frame.
    std::vector<std::pair<long, const std::pair<int, std::string>*>> byAge;
    for (auto& [key, e] : texts_)
      if (e.lastUse != frame_) byAge.emplace_back(e.lastUse, &key);
    std::sort(byAge.begin(), byAge.end());
    std::vector<std::pair<int, std::string>> gone;
    size_t left = bytes_;
    for (auto& [use, key] : byAge) {
      if (left <= kMaxBytes / 2) break;
      const Piece& p = texts_.at(*key).piece;
      left -= std::min(left, static_cast<size_t>(p.width) * p.height * 4 * (p.surface ? 2 : 1));
      gone.push_back(*key);
    }
    for (const auto& key : gone) {
      auto it = texts_.find(key);
      Drop(it->second);
      texts_.erase(it);
    }
  }
  ++frame_;
  if (frame_ % 60 != 0) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.lastUse < 300) {
      ++it;
      continue;
    }
    Drop(it->second);
    it = texts_.erase(it);
  }
  std::erase_if(widths_, [this](auto& kv) { return frame_ - kv.second.lastUse >= 300; });
}

// --- panel looks --------------------------------------------------------------------------------

Look PanelLooks::Of(const GameObject& object, double now) {
  Ref<Animator> ref = object.GetComponent<Animator>();
  return Of(ref.get(), now);
}

Look PanelLooks::Of(const Animator* animator, double now) {
  if (!animator) return {};
  const Animator& a = *animator;
  auto [it, inserted] = seen_.try_emplace(&a);
  Seen& s = it->second;
  if (!inserted && s.animator.lock().get() != &a) inserted = true;  // an old address reused
  if (inserted) s = Seen{std::const_pointer_cast<Component>(a.shared_from_this()), now, false};
  s.used = true;

  Look look;
  const bool changedSinceSeen = a.stateTime() > s.firstSeen;
  const double sinceState = now - a.stateTime();
  if (a.state() == Animator::kHidden) {
    if (changedSinceSeen && sinceState < kFadeOutSeconds) {
      float t = static_cast<float>(sinceState / kFadeOutSeconds);
      look.alpha = 1.0f - t;
      look.scale = 1.0f - 0.12f * t;
    } else {
      look.hidden = true;
    }
    return look;
  }
  if (changedSinceSeen && sinceState < kFadeInSeconds) {
    float t = static_cast<float>(sinceState / kFadeInSeconds);
    float eased = 1.0f - (1.0f - t) * (1.0f - t);
    look.alpha = t;
    look.scale = 0.82f + 0.18f * eased;
    return look;
  }
  // A trigger that did not change the state: a short pulse.
  const auto& h = a.history();
  if (!h.empty() && !h.back().play && h.back().time > s.firstSeen && h.back().time > a.stateTime()) {
    double since = now - h.back().time;
    if (since >= 0 && since < kPulseSeconds)
      look.scale = 1.0f + 0.08f * static_cast<float>(std::sin(std::numbers::pi * since / kPulseSeconds));
  }
  return look;
}

void PanelLooks::EndFrame() {
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (!it->second.used || it->second.animator.expired()) {
      it = seen_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

// --- the UI walk --------------------------------------------------------------------------------

glm::mat4 LocalMatrix(const Transform& t) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation());
  return glm::scale(m, t.localScale());
}

glm::mat4 CanvasBase(const GameObject& canvasObject) {
  glm::vec2 pivot(0.5f);
  if (Ref<RectTransform> rt = canvasObject.GetComponent<RectTransform>()) pivot = rt->pivot;
  glm::vec2 reference(kLayoutWidth, kLayoutHeight);
  if (Ref<Canvas> c = canvasObject.GetComponent<Canvas>())
    if (c->referenceResolution.x > 0 && c->referenceResolution.y > 0) reference = c->referenceResolution;
  glm::vec3 fit(kLayoutWidth / reference.x, kLayoutHeight / reference.y, 1.0f);
  return glm::scale(glm::mat4(1.0f), fit) * glm::translate(glm::mat4(1.0f), glm::vec3(pivot * reference, 0.0f));
}

unsigned KindsOf(const Component& c) {
  static std::unordered_map<const std::type_info*, unsigned> byType;
  const std::type_info* type = &typeid(c);
  auto it = byType.find(type);
  if (it != byType.end()) return it->second;
  const Component* p = &c;
  unsigned k = 0;
  if (dynamic_cast<const Canvas*>(p)) k |= kCanvasPart;
  if (dynamic_cast<const Animator*>(p)) k |= kAnimatorPart;
  if (dynamic_cast<const ScrollRect*>(p)) k |= kScrollPart;
  if (dynamic_cast<const RectTransform*>(p)) k |= kRectPart;
  if (dynamic_cast<const Button*>(p)) k |= kButtonPart;
  if (dynamic_cast<const Text*>(p)) k |= kTextPart;
  if (dynamic_cast<const ClipBox*>(p)) k |= kClipBoxPart;
  if (dynamic_cast<const Image*>(p)) k |= kImagePart;
  if (dynamic_cast<const RawImage*>(p)) k |= kRawImagePart;
  if (dynamic_cast<const SpriteRenderer*>(p)) k |= kSpritePart;
  if (dynamic_cast<const LineRenderer*>(p)) k |= kLinePart;
  byType.emplace(type, k);
  return k;
}

Parts PartsOf(const GameObject& o) {
  Parts parts;
  for (const auto& comp : o.components()) {
    const Component* c = comp.get();
    const unsigned k = KindsOf(*c);
    parts.kinds |= k;
    if (k == 0 || !c->IsAlive()) continue;
    auto take = [&](unsigned kind, auto*& slot) {
      using T = std::remove_const_t<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>;
      if ((k & kind) && !slot) slot = static_cast<const T*>(c);
    };
    take(kCanvasPart, parts.canvas);
    take(kAnimatorPart, parts.animator);
    take(kScrollPart, parts.scroll);
    take(kRectPart, parts.rect);
    take(kButtonPart, parts.button);
    take(kTextPart, parts.text);
    take(kClipBoxPart, parts.clipBox);
  }
  return parts;
}

namespace {

void CollectCanvases(GameObject& o, std::vector<GameObject*>& out) {
  if (!o.activeSelf()) return;
  Ref<Canvas> c = o.GetComponent<Canvas>();
  if (c && c->enabled()) {
    out.push_back(&o);
    return;  // nested canvases draw inline with their parent
  }
  for (size_t i = 0; i < o.childCount(); ++i)
    if (ObjectRef child = o.GetChild(i)) CollectCanvases(*child, out);
}

glm::mat4 ScaleAbout(float s) { return glm::scale(glm::mat4(1.0f), glm::vec3(s, s, 1.0f)); }

void WalkNode(GameObject& o, const glm::mat4& parent, float alpha, bool clipped, glm::vec4 clip, PanelLooks& looks,
              double now, const std::function<void(const UiNode&)>& visit, bool isRoot) {
  if (!o.activeSelf() || !o.IsAlive()) return;
  const Parts parts = PartsOf(o);
  Look look = looks.Of(parts.animator, now);
  if (look.hidden) return;
  glm::mat4 m = isRoot ? parent : parent * LocalMatrix(o.transform());
  if (look.scale != 1.0f) m = m * ScaleAbout(look.scale);
  alpha *= look.alpha;
  UiNode node{&o, m, alpha, clipped, clip, &parts};
  visit(node);
  // A scroll view keeps its content inside its own rectangle.
  if (parts.scroll && parts.scroll->enabled()) {
    if (const RectTransform* rt = parts.rect) {
      glm::vec4 r = rt->rect();
      glm::vec2 a(m * glm::vec4(r.x, r.y, 0, 1)), b(m * glm::vec4(r.x + r.z, r.y + r.w, 0, 1));
      glm::vec4 box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
      if (clipped)
        box = {std::max(box.x, clip.x), std::max(box.y, clip.y), std::min(box.z, clip.z), std::min(box.w, clip.w)};
      clipped = true;
      clip = box;
    }
  }
  for (size_t i = 0; i < o.childCount(); ++i)
    if (ObjectRef child = o.GetChild(i)) WalkNode(*child, m, alpha, clipped, clip, looks, now, visit, false);
}

}  // namespace

std::vector<GameObject*> CanvasRoots(Scene& scene, const std::function<bool(int)>& wanted) {
  std::vector<GameObject*> all;
  for (const ObjectRef& root : scene.roots())
    if (root) CollectCanvases(*root, all);
  std::vector<GameObject*> out;
  for (GameObject* o : all)
    if (wanted(o->GetComponent<Canvas>()->sortingOrder)) out.push_back(o);
  std::stable_sort(out.begin(), out.end(), [](GameObject* a, GameObject* b) {
    return a->GetComponent<Canvas>()->sortingOrder < b->GetComponent<Canvas>()->sortingOrder;
  });
  return out;
}

void WalkCanvas(GameObject& canvasObject, PanelLooks& looks, double now,
                const std::function<void(const UiNode&)>& visit) {
  WalkNode(canvasObject, CanvasBase(canvasObject), 1.0f, false, glm::vec4(0.0f), looks, now, visit, true);
}

}  // namespace slots::sdl

namespace slots {

using namespace sdl;

SdlFrontEnd::Impl::~Impl() {
  for (Target& t : targets)
    if (t.texture) SDL_DestroyTexture(t.texture);
}

SDL_Texture* SdlFrontEnd::Impl::TargetTexture(SDL_Renderer* renderer, const std::shared_ptr<RenderTarget>& target) {
  if (!target || target->released()) return nullptr;
  std::erase_if(targets, [](Target& t) {
    if (!t.target.expired()) return false;
    if (t.texture) SDL_DestroyTexture(t.texture);
    return true;
  });
  for (Target& t : targets) {
    if (t.target.lock() != target) continue;
    if (t.version == target->storageVersion() && t.texture) return t.texture;
    if (t.texture) SDL_DestroyTexture(t.texture);
    t.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, target->width(),
                                  target->height());
    t.version = target->storageVersion();
    return t.texture;
  }
  SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, target->width(),
                                       target->height());
  targets.push_back(Target{target, target->storageVersion(), tex});
  return tex;
}

namespace {

// --- the world pass -----------------------------------------------------------------------------

struct WorldItem {
  int sortingOrder;
  int sequence;  // hierarchy order
  const SpriteRenderer* sprite;
  const LineRenderer* line;
  glm::mat4 toWorld;  // panel scale included
  float alpha;
  std::optional<WorldBox> clip;  // the ClipBoxes above it, intersected
};

// One walk over the scene for both passes: the world's draws in hierarchy order, and the
// top-level canvases (also those under a hidden panel or a dead object, which their own walk
// skips). `world`: the object may draw in the world pass.
void CollectScene(GameObject& o, const glm::mat4& extra, float alpha, std::optional<WorldBox> clip, bool world,
                  PanelLooks& looks, double now, int& seq, std::vector<WorldItem>& out,
                  std::vector<GameObject*>& canvases) {
  if (!o.activeSelf()) return;
  const Parts parts = PartsOf(o);
  if (parts.canvas && parts.canvas->enabled()) {
    canvases.push_back(&o);  // UI: drawn by the canvas pass; nested canvases draw inline with their parent
    return;
  }
  glm::mat4 post = extra;
  if (world && !o.IsAlive()) world = false;
  if (world) {
    Look look = looks.Of(parts.animator, now);
    if (look.hidden) world = false;
    if (world && look.scale != 1.0f) {
      glm::vec3 centre = o.transform().position();
      post = post * glm::translate(glm::mat4(1.0f), centre) * glm::scale(glm::mat4(1.0f), glm::vec3(look.scale)) *
             glm::translate(glm::mat4(1.0f), -centre);
    }
    alpha *= look.alpha;
  }
  if (world) {
    glm::mat4 toWorld = post * o.transform().localToWorld();
    if (const ClipBox* box = parts.clipBox; box && box->enabled()) {
      const WorldBox own = box->BoundsThrough(toWorld);
      clip = clip ? Intersect(*clip, own) : own;
    }
    if (parts.kinds & (kSpritePart | kLinePart)) {
      for (const auto& comp : o.components()) {
        if (!comp->enabled() || !comp->IsAlive()) continue;
        const unsigned k = KindsOf(*comp);
        if (k & kSpritePart) {
          auto* s = static_cast<const SpriteRenderer*>(comp.get());
          if (s->sprite) out.push_back({s->sortingOrder, seq++, s, nullptr, toWorld, alpha, clip});
        } else if (k & kLinePart) {
          auto* l = static_cast<const LineRenderer*>(comp.get());
          if (l->positionCount() >= 2)
            out.push_back({l->sortingOrder, seq++, nullptr, l, l->useWorldSpace ? post : toWorld, alpha, clip});
        }
      }
    }
  }
  for (size_t i = 0; i < o.childCount(); ++i)
    if (ObjectRef child = o.GetChild(i)) CollectScene(*child, post, alpha, clip, world, looks, now, seq, out, canvases);
}

struct Projector {
  glm::mat4 viewProjection;
  glm::vec2 pixels;  // the camera's picture in layout pixels
  glm::vec2 Layout(glm::vec3 world) const {
    glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
    float w = clip.w != 0.0f ? clip.w : 1e-12f;
    return {(clip.x / w + 1.0f) * 0.5f * pixels.x, (clip.y / w + 1.0f) * 0.5f * pixels.y};
  }
};

void DrawSprite(SDL_Renderer* r, TextureCache& textures, const WorldItem& item, const Projector& proj,
                const Viewport& v) {
  const SpriteRenderer& s = *item.sprite;
  const Tex* tex = textures.Get(s.sprite);
  if (!tex) return;
  glm::vec2 size = s.sprite.worldSize();
  glm::vec2 pivot = s.sprite->pivot;
  float x0 = -pivot.x * size.x, x1 = (1.0f - pivot.x) * size.x;
  float y0 = -pivot.y * size.y, y1 = (1.0f - pivot.y) * size.y;
  glm::vec3 local[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  Quad q;
  for (int i = 0; i < 4; ++i) q.p[i] = ToOutput(v, proj.Layout(glm::vec3(item.toWorld * glm::vec4(local[i], 1.0f))));
  if (s.flipX)
    for (auto& uv : q.uv) uv.x = 1.0f - uv.x;
  if (s.flipY)
    for (auto& uv : q.uv) uv.y = 1.0f - uv.y;
  Color c = s.color;
  c.a *= item.alpha;
  DrawQuad(r, tex, q, ToSdl(c), &textures);
}

void DrawLine(SDL_Renderer* r, const WorldItem& item, const Projector& proj, glm::vec3 cameraRight, const Viewport& v) {
  const LineRenderer& l = *item.line;
  const auto& pts = l.positions();
  const size_t n = pts.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    glm::vec3 a = glm::vec3(item.toWorld * glm::vec4(pts[i], 1.0f));
    glm::vec3 b = glm::vec3(item.toWorld * glm::vec4(pts[i + 1], 1.0f));
    float ta = static_cast<float>(i) / static_cast<float>(n - 1),
          tb = static_cast<float>(i + 1) / static_cast<float>(n - 1);
    float wa = l.startWidth + (l.endWidth - l.startWidth) * ta, wb = l.startWidth + (l.endWidth - l.startWidth) * tb;
    glm::vec2 la = proj.Layout(a), lb = proj.Layout(b);
    float pxA = glm::length(proj.Layout(a + cameraRight * wa) - la);
    float pxB = glm::length(proj.Layout(b + cameraRight * wb) - lb);
    glm::vec2 d = lb - la;
    float len = glm::length(d);
    if (len < 1e-4f) continue;
    glm::vec2 nrm(-d.y / len, d.x / len);
    // A soft glow under a solid core at least 4 layout pixels wide, so a thin line still reads
    // over busy symbols.
    for (int pass = 0; pass < 2; ++pass) {
      float widen = pass == 0 ? 2.8f : 1.0f;
      float ha = std::max(pxA, 4.0f) * 0.5f * widen, hb = std::max(pxB, 4.0f) * 0.5f * widen;
      glm::vec2 ext = d / len * (pass == 0 ? ha : ha * 0.5f);
      Quad q;
      q.p[0] = ToOutput(v, la - ext - nrm * ha);
      q.p[1] = ToOutput(v, lb + ext - nrm * hb);
      q.p[2] = ToOutput(v, lb + ext + nrm * hb);
      q.p[3] = ToOutput(v, la - ext + nrm * ha);
      Color c = l.color;
      c.a *= item.alpha * (pass == 0 ? 0.35f : 1.0f);
      DrawQuad(r, nullptr, q, ToSdl(c));
    }
  }
}

// --- the UI pass ---------------------------------------------------------------------------------

Color ButtonTint(const Button* b) {
  if (!b || !b->enabled()) return colors::white;
  if (!b->interactable) return {0.78f, 0.78f, 0.78f, 0.5f};
  if (b->pressed()) return {0.78f, 0.78f, 0.78f, 1.0f};
  return colors::white;
}

glm::vec4 RectOf(const UiNode& n, glm::vec2 fallback) {
  if (const RectTransform* rt = n.parts->rect) return rt->rect();
  return {-fallback.x * 0.5f, -fallback.y * 0.5f, fallback.x, fallback.y};
}

void DrawImage(SDL_Renderer* r, TextureCache& textures, const Image& img, const UiNode& n, const Viewport& v) {
  glm::vec4 rect = RectOf(n, glm::vec2(img.sprite.width(), img.sprite.height()));
  const Tex* tex = textures.Get(img.sprite);
  if (img.sprite && !tex) return;  // a picture that failed to load: draw nothing rather than a block
  if (img.preserveAspect && img.sprite && img.sprite.width() > 0 && img.sprite.height() > 0 && rect.z > 0 &&
      rect.w > 0) {
    float aspect = static_cast<float>(img.sprite.width()) / static_cast<float>(img.sprite.height());
    float w = rect.z, h = rect.w;
    if (w / h > aspect)
      w = h * aspect;
    else
      h = w / aspect;
    rect = {rect.x + (rect.z - w) * 0.5f, rect.y + (rect.w - h) * 0.5f, w, h};
  }
  float f = std::clamp(img.fillAmount, 0.0f, 1.0f);
  if (f <= 0.0f) return;
  Quad q;
  glm::vec4 cut = rect;
  glm::vec4 uvBox(0, 0, 1, 1);  // u0, v-bottom portion start, u1, ... in picture fractions from bottom-left
  if (f < 1.0f) {
    if (img.fillMethod == Image::FillMethod::Horizontal) {
      cut.z = rect.z * f;
      if (img.fillOrigin == Image::FillOrigin::End) {
        cut.x = rect.x + rect.z - cut.z;
        uvBox.x = 1.0f - f;
      } else {
        uvBox.z = f;
      }
    } else {
      cut.w = rect.w * f;
      if (img.fillOrigin == Image::FillOrigin::End) {
        cut.y = rect.y + rect.w - cut.w;
        uvBox.y = 1.0f - f;
      } else {
        uvBox.w = f;
      }
    }
  }
  q = RectQuad(n.toLayout, cut, v);
  // uvBox is measured from the bottom-left; texture v runs down from the top.
  q.uv[0] = {uvBox.x, 1.0f - uvBox.y};
  q.uv[1] = {uvBox.z, 1.0f - uvBox.y};
  q.uv[2] = {uvBox.z, 1.0f - uvBox.w};
  q.uv[3] = {uvBox.x, 1.0f - uvBox.w};
  Color c = img.color * ButtonTint(n.parts->button);
  c.a *= n.alpha;
  DrawQuad(r, tex, q, ToSdl(c), &textures);
}

void DrawRawImage(SDL_Renderer* r, SdlFrontEnd::Impl& impl, const RawImage& raw, const UiNode& n, const Viewport& v) {
  const Tex* tex = nullptr;
  if (raw.renderTexture) {
    Tex target;
    // Its picture is found when the frame is drawn: here only which camera's it is.
    if (raw.renderTexture->released()) return;
    target.width = raw.renderTexture->width();
    target.height = raw.renderTexture->height();
    Color c = raw.color;
    c.a *= n.alpha;
    glm::vec4 rect = RectOf(n, glm::vec2(raw.texture.width(), raw.texture.height()));
    DrawQuad(r, &target, RectQuad(n.toLayout, rect, v), ToSdl(c), &impl.textures, &raw.renderTexture);
    return;
  }
  if (raw.texture) {
    tex = impl.textures.Get(raw.texture);
    if (!tex) return;
  }
  glm::vec4 rect = RectOf(n, glm::vec2(raw.texture.width(), raw.texture.height()));
  Color c = raw.color;
  c.a *= n.alpha;
  DrawQuad(r, tex, RectQuad(n.toLayout, rect, v), ToSdl(c), &impl.textures);
}

struct TextPiece {
  std::string text;
  Color color;
  int width = 0;
};

// Splits coloured runs into lines: at '\n', and by words where a line would pass maxWidth
// pixels (maxWidth <= 0: no wrapping).
std::vector<std::vector<TextPiece>> LayoutLines(TextCache& cache, int px, const std::vector<TextRun>& runs,
                                                int maxWidth) {
  std::vector<std::vector<TextPiece>> lines(1);
  int lineWidth = 0;
  auto append = [&](const std::string& word, Color color) {
    if (word.empty()) return;
    int w = cache.Measure(px, word);
    size_t end = word.find_last_not_of(' ');
    int inkWidth =
        end == std::string::npos ? 0 : (end + 1 == word.size() ? w : cache.Measure(px, word.substr(0, end + 1)));
    if (maxWidth > 0 && lineWidth > 0 && lineWidth + inkWidth > maxWidth) {
      lines.emplace_back();
      lineWidth = 0;
    }
    auto& line = lines.back();
    if (!line.empty() && line.back().color == color)
      line.back().text += word;
    else
      line.push_back({word, color, 0});
    lineWidth += w;
  };
  for (const TextRun& run : runs) {
    size_t start = 0;
    const std::string& s = run.text;
    while (start <= s.size()) {
      size_t nl = s.find('\n', start);
      std::string segment = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      // Words keep their trailing spaces.
      size_t i = 0;
      while (i < segment.size()) {
        size_t j = segment.find(' ', i);
        j = j == std::string::npos ? segment.size() : segment.find_first_not_of(' ', j);
        if (j == std::string::npos) j = segment.size();
        append(segment.substr(i, j - i), run.color);
        i = j;
      }
      if (nl == std::string::npos) break;
      lines.emplace_back();
      lineWidth = 0;
      start = nl + 1;
    }
  }
  for (auto& line : lines) {
    if (!line.empty()) {  // trailing spaces do not count for alignment
      auto& last = line.back().text;
      last.erase(last.find_last_not_of(' ') + 1);
    }
    for (auto& piece : line) piece.width = cache.Measure(px, piece.text);
  }
  return lines;
}

void DrawText(SDL_Renderer* r, TextCache& cache, TextureCache& textures, const Text& t, const UiNode& n,
              const Viewport& v) {
  if (t.text.empty() || !cache.hasFont()) return;
  glm::vec4 rect = RectOf(n, glm::vec2(160.0f, 30.0f));
  float pxPerLocal = LayoutScaleOf(n.toLayout) * v.scale;
  if (pxPerLocal <= 1e-4f) return;
  int px = static_cast<int>(std::lround(static_cast<float>(t.fontSize) * pxPerLocal));
  if (px < 2) return;
  TTF_Font* font = cache.Font(px);
  if (!font) return;
  std::vector<TextRun> runs = t.runs();
  const int widthPx = static_cast<int>(rect.z * pxPerLocal);
  if (t.ellipsis) {
    runs = FitWithEllipsis(std::move(runs), widthPx, [&](const std::string& text) { return cache.Measure(px, text); });
  }
  auto lines = LayoutLines(cache, px, runs, t.ellipsis ? 0 : widthPx);
  float lineH = static_cast<float>(TTF_FontLineSkip(font)) / pxPerLocal;
  float total = lineH * static_cast<float>(lines.size());
  float top;
  switch (t.alignment) {
    case TextAlignment::UpperLeft:
    case TextAlignment::UpperCenter:
    case TextAlignment::UpperRight: top = rect.y + rect.w; break;
    case TextAlignment::LowerLeft:
    case TextAlignment::LowerCenter:
    case TextAlignment::LowerRight: top = rect.y + total; break;
    default: top = rect.y + rect.w * 0.5f + total * 0.5f;
  }
  int column = static_cast<int>(t.alignment) % 3;  // 0 left, 1 centre, 2 right
  float shadow = std::max(1.0f, static_cast<float>(px) / 18.0f) / pxPerLocal;
  for (const auto& line : lines) {
    float width = 0;
    for (const auto& p : line) width += static_cast<float>(p.width) / pxPerLocal;
    float x = column == 0 ? rect.x : column == 1 ? rect.x + (rect.z - width) * 0.5f : rect.x + rect.z - width;
    for (const auto& p : line) {
      TextCache::Piece piece = cache.Get(px, p.text);
      float w = static_cast<float>(piece.width) / pxPerLocal, h = static_cast<float>(piece.height) / pxPerLocal;
      if (piece.texture) {
        Color c = p.color;
        c.a *= n.alpha;
        Color shade(0, 0, 0, c.a * 0.55f);
        Tex pic{piece.texture, piece.surface, nullptr, false, piece.width, piece.height};
        pic.transient = true;
        // At its own size a piece is blitted straight from its surface; scaled, the renderer draws it.
        DrawQuad(r, &pic, RectQuad(n.toLayout, {x + shadow, top - h - shadow, w, h}, v), ToSdl(shade), &textures);
        DrawQuad(r, &pic, RectQuad(n.toLayout, {x, top - h, w, h}, v), ToSdl(c), &textures);
      }
      x += static_cast<float>(p.width) / pxPerLocal;
    }
    top -= lineH;
  }
}

void SetClip(SDL_Renderer* r, const UiNode& n, const Viewport& v, bool& clipOn, glm::vec4& clipNow) {
  if (!n.clipped) {
    if (clipOn) ClipTo(r, nullptr);
    clipOn = false;
    return;
  }
  if (clipOn && clipNow == n.clip) return;
  glm::vec2 a = ToOutput(v, {n.clip.x, n.clip.w}), b = ToOutput(v, {n.clip.z, n.clip.y});
  SDL_Rect rect{static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)), 0, 0};
  rect.w = std::max(0, static_cast<int>(std::ceil(b.x)) - rect.x);
  rect.h = std::max(0, static_cast<int>(std::ceil(b.y)) - rect.y);
  ClipTo(r, &rect);
  clipOn = true;
  clipNow = n.clip;
}

// `roots`: the top-level canvases of the pass in drawing order.
void DrawCanvases(SDL_Renderer* r, SdlFrontEnd::Impl& impl, const std::vector<GameObject*>& roots, const Viewport& v,
                  double now) {
  bool clipOn = false;
  glm::vec4 clipNow(0.0f);
  for (GameObject* root : roots) {
    WalkCanvas(*root, impl.looks, now, [&](const UiNode& n) {
      if (n.parts->kinds & (kImagePart | kRawImagePart)) {
        for (const auto& comp : n.object->components()) {
          if (!comp->enabled() || !comp->IsAlive()) continue;
          const Component* c = comp.get();
          const unsigned k = KindsOf(*c);
          if (k & kImagePart) {
            SetClip(r, n, v, clipOn, clipNow);
            DrawImage(r, impl.textures, *static_cast<const Image*>(c), n, v);
          } else if (k & kRawImagePart) {
            SetClip(r, n, v, clipOn, clipNow);
            DrawRawImage(r, impl, *static_cast<const RawImage*>(c), n, v);
          }
        }
      }
      if (const Text* t = n.parts->text; t && t->enabled()) {
        SetClip(r, n, v, clipOn, clipNow);
        DrawText(r, impl.text, impl.textures, *t, n, v);
      }
    });
  }
  if (clipOn) ClipTo(r, nullptr);
}

// The output rectangle a clip box covers through the camera, within `base` (null: the whole
// output).
SDL_Rect ClipRectOf(const WorldBox& box, const Projector& proj, const Viewport& v, const SDL_Rect* base) {
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 w((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                      (corner & 4) ? box.max.z : box.min.z);
    const glm::vec2 out = ToOutput(v, proj.Layout(w));
    lo = glm::min(lo, out);
    hi = glm::max(hi, out);
  }
  SDL_Rect rect{static_cast<int>(std::lround(lo.x)), static_cast<int>(std::lround(lo.y)), 0, 0};
  rect.w = std::max(0, static_cast<int>(std::lround(hi.x)) - rect.x);
  rect.h = std::max(0, static_cast<int>(std::lround(hi.y)) - rect.y);
  if (box.empty()) rect.w = rect.h = 0;
  if (base) {
    SDL_Rect both;
    if (!SDL_IntersectRect(&rect, base, &both)) both = SDL_Rect{base->x, base->y, 0, 0};
    rect = both;
  }
  return rect;
}

// `items`: the world's draws in drawing order; `base`: the clip the pass runs under (null:
// none), restored for unclipped items and at the end.
void DrawWorld(SDL_Renderer* r, SdlFrontEnd::Impl& impl, const std::vector<WorldItem>& items, const Camera& cam,
               glm::vec2 pixels, const Viewport& v, const SDL_Rect* base) {
  Projector proj{cam.projectionMatrix() * cam.viewMatrix(), pixels};
  glm::vec3 right = cam.transform().rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
  std::optional<WorldBox> clipNow;
  for (const WorldItem& item : items) {
    if (item.clip != clipNow) {
      if (item.clip) {
        const SDL_Rect rect = ClipRectOf(*item.clip, proj, v, base);
        ClipTo(r, &rect);
      } else {
        ClipTo(r, base);
      }
      clipNow = item.clip;
    }
    if (clipNow && clipNow->empty()) continue;
    if (item.sprite)
      DrawSprite(r, impl.textures, item, proj, v);
    else
      DrawLine(r, item, proj, right, v);
  }
  if (clipNow) ClipTo(r, base);
}

}  // namespace

// --- recording and drawing a frame ---------------------------------------------------------------

namespace {

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

void Grow(SDL_Rect& area, const SDL_Rect& more) {
  if (more.w <= 0 || more.h <= 0) return;
  if (area.w <= 0 || area.h <= 0) {
    area = more;
    return;
  }
  SDL_Rect both;
  SDL_UnionRect(&area, &more, &both);
  area = both;
}

bool OnOutput(const DrawOp& op) {
  return !op.inTarget && op.kind != DrawOp::Kind::BeginTarget && op.kind != DrawOp::Kind::EndTarget;
}

// Where the output must be drawn again to go from the frame `was` to `now`: the places of the
// draws either frame has and the other has not. Everywhere else the same draws land in the
// same order, so the pixels there stay. False when the draws both have come in another order
// (then all of it is drawn).
bool ChangedArea(const std::vector<DrawOp>& was, const std::vector<DrawOp>& now, SDL_Rect& area) {
  area = SDL_Rect{0, 0, 0, 0};
  std::unordered_map<uint64_t, int> inWas, inNow;
  for (const DrawOp& op : was)
    if (OnOutput(op)) ++inWas[op.key];
  for (const DrawOp& op : now)
    if (OnOutput(op)) ++inNow[op.key];
  std::vector<uint64_t> keptWas, keptNow;
  auto match = [&area](const std::vector<DrawOp>& ops, std::unordered_map<uint64_t, int>& other,
                       std::vector<uint64_t>& kept) {
    for (const DrawOp& op : ops) {
      if (!OnOutput(op)) continue;
      auto it = other.find(op.key);
      if (it != other.end() && it->second > 0) {
        --it->second;
        kept.push_back(op.key);
      } else {
        Grow(area, op.bounds);
      }
    }
  };
  match(now, inWas, keptNow);
  match(was, inNow, keptWas);
  return keptWas == keptNow;
}

}  // namespace

SDL_Rect SdlFrontEnd::Impl::DrawScene(SDL_Renderer* r, const Viewport& view, SDL_Surface* directTarget, bool partial) {
  if (!opsFresh) Record(r, view);
  opsFresh = false;
  const bool sceneChanged = textures.TakeSceneChange();
  const SDL_Rect output{0, 0, view.outputWidth, view.outputHeight};
  SDL_Rect area = output;
  bool whole = !partial || !directTarget || directTarget != shownTarget || !hasShown || sceneChanged ||
               view.x != shownView.x || view.y != shownView.y || view.scale != shownView.scale ||
               view.outputWidth != shownView.outputWidth || view.outputHeight != shownView.outputHeight;
  if (!whole) {
    whole = !ChangedArea(shown, ops, area);
    // A draw that cannot be cut by the clip is drawn whole, over what it covers.
    for (bool grown = true; !whole && grown;) {
      grown = false;
      for (const DrawOp& op : ops) {
        if (!OnOutput(op) || op.exact || op.kind != DrawOp::Kind::Quad) continue;
        SDL_Rect both, with;
        if (!SDL_IntersectRect(&op.bounds, &area, &both) || SameRect(both, op.bounds)) continue;
        SDL_UnionRect(&area, &op.bounds, &with);
        area = with;
        grown = true;
      }
    }
    SDL_Rect inside;
    if (!SDL_IntersectRect(&area, &output, &inside)) inside = SDL_Rect{0, 0, 0, 0};
    area = inside;
  }
  if (whole) area = output;
  Replay(r, directTarget, area, whole);
  shown.swap(ops);
  ops.clear();
  for (DrawOp& op : shown) {  // only keys and places are compared later
    op.pic = nullptr;
    op.target.reset();
  }
  hasShown = true;
  shownView = view;
  shownTarget = directTarget;
  looks.EndFrame();
  if (sceneChanged) text.DropUnused();  // the texts of the scene left
  text.EndFrame();
  textures.EndFrame();
  return area;
}

void SdlFrontEnd::Impl::Replay(SDL_Renderer* r, SDL_Surface* directTarget, const SDL_Rect& area, bool whole) {
  textures.SetDirectTarget(directTarget);
  SDL_SetRenderTarget(r, nullptr);
  SDL_RenderSetClipRect(r, nullptr);
  if (area.w <= 0 || area.h <= 0) return;
  // What lies under the last opaque copy that covers the whole area is not drawn (the clear
  // and the camera's colour under the backdrop). Only where pictures are blitted: there the
  // copy fills exactly the rectangle noted.
  size_t first = 0;
  if (directTarget) {
    for (size_t i = ops.size(); i-- > 0;) {
      const DrawOp& op = ops[i];
      if (!OnOutput(op)) continue;
      SDL_Rect both;
      if (SDL_IntersectRect(&op.cover, &area, &both) && SameRect(both, area)) {
        first = i;
        break;
      }
    }
  }
  bool skipping = false;  // a camera picture that has no texture
  for (size_t i = 0; i < ops.size(); ++i) {
    DrawOp& op = ops[i];
    if (i < first && OnOutput(op)) continue;
    switch (op.kind) {
      case DrawOp::Kind::Clear:
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        if (whole) {
          SDL_RenderClear(r);
        } else {  // clearing ignores the clip
          SDL_RenderSetClipRect(r, &area);
          SDL_RenderFillRect(r, &area);
        }
        g_queued = true;
        break;
      case DrawOp::Kind::Fill: {
        SDL_Rect at;
        if (!SDL_IntersectRect(&op.rect, &area, &at)) break;
        SDL_RenderSetClipRect(r, whole ? nullptr : &area);
        SDL_SetRenderDrawColor(r, op.color.r, op.color.g, op.color.b, 255);
        SDL_RenderFillRect(r, &op.rect);
        g_queued = true;
        break;
      }
      case DrawOp::Kind::BeginTarget: {
        SDL_Texture* tex = TargetTexture(r, op.target);
        skipping = !tex;
        if (skipping) break;
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderTarget(r, tex);
        textures.SetDirectTarget(nullptr);  // the picture goes into the target texture
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, op.color.r, op.color.g, op.color.b, op.color.a);
        SDL_RenderClear(r);
        break;
      }
      case DrawOp::Kind::EndTarget:
        if (!skipping) {
          SDL_RenderSetClipRect(r, nullptr);
          SDL_SetRenderTarget(r, nullptr);
          g_queued = true;  // the target texture's drawing stays queued until the next flush
          textures.SetDirectTarget(directTarget);
        }
        skipping = false;
        break;
      case DrawOp::Kind::Quad: {
        if (op.inTarget) {
          if (skipping) break;
          SDL_RenderSetClipRect(r, op.clipped ? &op.clip : nullptr);
        } else if (whole) {
          SDL_RenderSetClipRect(r, op.clipped ? &op.clip : nullptr);
        } else {
          SDL_Rect clip = area, at;
          if (op.clipped && !SDL_IntersectRect(&op.clip, &area, &clip)) break;
          if (!SDL_IntersectRect(&op.bounds, &clip, &at)) break;
          SDL_RenderSetClipRect(r, &clip);
        }
        Quad q;
        for (int k = 0; k < 4; ++k) {
          q.p[k] = op.p[k];
          q.uv[k] = op.uv[k];
        }
        if (op.target) {
          op.own.texture = TargetTexture(r, op.target);
          if (!op.own.texture) break;
        }
        PaintQuad(r, op.hasOwn ? &op.own : op.pic, q, op.color, op.scaledCopies ? &textures : nullptr);
        break;
      }
    }
  }
  SDL_RenderSetClipRect(r, nullptr);
}

uint64_t SdlFrontEnd::Impl::Fingerprint(SDL_Renderer* r, const Viewport& view) {
  textures.Collect(true);
  Record(r, view);
  textures.Collect(false);
  if (textures.LoadCollected()) Record(r, view);  // the walk again, now with every picture it named
  opsFresh = true;
  return opsPrint;
}

void SdlFrontEnd::Impl::Record(SDL_Renderer* r, const Viewport& view) {
  ops.clear();
  Recorder rec;
  rec.ops = &ops;
  rec.output = SDL_Rect{0, 0, view.outputWidth, view.outputHeight};
  g_rec = &rec;
  sdl::Fingerprint print;
  print.Add(view);
  auto simple = [&](DrawOp::Kind kind, SDL_Rect rect, SDL_Color color) {
    DrawOp& op = ops.emplace_back();
    op.kind = kind;
    op.rect = op.bounds = rect;
    op.color = color;
    op.exact = true;
    if (kind == DrawOp::Kind::Clear || kind == DrawOp::Kind::Fill) op.cover = rect;
    sdl::Fingerprint key;
    key.Add(kind);
    key.Add(rect);
    key.Add(color);
    op.key = key.value();
    return &op;
  };
  simple(DrawOp::Kind::Clear, rec.output, SDL_Color{0, 0, 0, 255});
  if (Engine::HasCurrent()) {
    Scene& scene = Engine::Current().scene();
    textures.EnterScene(scene.name());
    print.Add(std::hash<std::string>{}(scene.name()));
    const double now = Time::timeAsDouble();
    Ref<Camera> mainCam = Camera::main();
    std::vector<WorldItem> items;
    std::vector<GameObject*> canvases;
    int seq = 0;
    for (const ObjectRef& root : scene.roots())
      if (root) CollectScene(*root, glm::mat4(1.0f), 1.0f, std::nullopt, true, looks, now, seq, items, canvases);
    std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
      return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.sequence < b.sequence;
    });
    std::vector<std::pair<int, GameObject*>> ordered;
    for (GameObject* c : canvases) ordered.emplace_back(PartsOf(*c).canvas->sortingOrder, c);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GameObject*> behind, front;
    for (const auto& [order, c] : ordered) (order < 0 ? behind : front).push_back(c);

    // Cameras that draw into an off-screen picture first (a RawImage shows them below).
    // From the cameras' own list: walking the scene for them every frame cost more than drawing text.
    for (const Ref<Camera>& cam : Camera::active()) {
      if (!cam->targetTexture) continue;
      SDL_Color bg = ToSdl(cam->backgroundColor);
      glm::vec2 px(static_cast<float>(cam->targetTexture->width()), static_cast<float>(cam->targetTexture->height()));
      // Target pixels map 1:1: a viewport of scale 1 whose "layout" is the target's picture.
      Viewport tv{0.0f, 0.0f - (kLayoutHeight - px.y), 1.0f, cam->targetTexture->width(), cam->targetTexture->height()};
      const size_t begin = ops.size();
      simple(DrawOp::Kind::BeginTarget, SDL_Rect{0, 0, tv.outputWidth, tv.outputHeight}, bg)->target =
          cam->targetTexture;
      rec.inTarget = true;
      rec.clipped = false;
      DrawWorld(r, *this, items, *cam, px, tv, nullptr);
      rec.inTarget = false;
      rec.clipped = false;
      simple(DrawOp::Kind::EndTarget, SDL_Rect{0, 0, 0, 0}, SDL_Color{0, 0, 0, 0});
      sdl::Fingerprint pass;
      for (size_t i = begin; i < ops.size(); ++i) pass.Add(ops[i].key);
      rec.passes.emplace_back(cam->targetTexture.get(), pass.value());
    }

    SDL_Rect layoutBox{static_cast<int>(std::lround(view.x)), static_cast<int>(std::lround(view.y)),
                       static_cast<int>(std::lround(kLayoutWidth * view.scale)),
                       static_cast<int>(std::lround(kLayoutHeight * view.scale))};
    if (mainCam && !mainCam->targetTexture) {
      SDL_Color bg = ToSdl(mainCam->backgroundColor);
      bg.a = 255;
      simple(DrawOp::Kind::Fill, layoutBox, bg);
    }
    // Nothing spills into the letterbox bars.
    ClipTo(r, &layoutBox);
    DrawCanvases(r, *this, behind, view, now);
    ClipTo(r, &layoutBox);
    if (mainCam && !mainCam->targetTexture)
      DrawWorld(r, *this, items, *mainCam, {kLayoutWidth, kLayoutHeight}, view, &layoutBox);
    DrawCanvases(r, *this, front, view, now);
    ClipTo(r, nullptr);
  }
  g_rec = nullptr;
  for (const DrawOp& op : ops) print.Add(op.key);
  opsPrint = print.value();
}

// --- hit-testing ----------------------------------------------------------------------------------

ObjectRef SdlFrontEnd::Impl::ButtonAt(glm::vec2 layout, ObjectRef* scroll) {
  if (!Engine::HasCurrent()) return {};
  Scene& scene = Engine::Current().scene();
  const double now = Time::timeAsDouble();
  GameObject* top = nullptr;
  GameObject* topScroll = nullptr;  // a scroll view under the point that nothing covers
  auto contains = [&](const UiNode& n) {
    if (n.clipped && (layout.x < n.clip.x || layout.x > n.clip.z || layout.y < n.clip.y || layout.y > n.clip.w))
      return false;
    Ref<RectTransform> rt = n.object->GetComponent<RectTransform>();
    if (!rt) return false;
    glm::vec2 local(glm::inverse(n.toLayout) * glm::vec4(layout, 0.0f, 1.0f));
    glm::vec4 rect = rt->rect();
    return local.x >= rect.x && local.x <= rect.x + rect.z && local.y >= rect.y && local.y <= rect.y + rect.w;
  };
  auto under = [](GameObject* o, GameObject* ancestor) {
    for (ObjectRef p = o->ref(); p; p = p->parent())
      if (p.get() == ancestor) return true;
    return false;
  };
  auto roots = CanvasRoots(scene, [](int) { return true; });
  for (GameObject* root : roots) {
    WalkCanvas(*root, looks, now, [&](const UiNode& n) {
      if (n.alpha <= 0.02f) return;
      if (Ref<ScrollRect> sr = n.object->GetComponent<ScrollRect>(); sr && sr->enabled() && contains(n))
        topScroll = n.object;
      bool target = false;
      if (Ref<Image> img = n.object->GetComponent<Image>(); img && img->enabled() && img->raycastTarget) {
        if (img->modal) {  // a shown modal panel takes the press wherever it falls
          top = n.object;
          topScroll = nullptr;
          return;
        }
        target = true;
      }
      if (Ref<RawImage> raw = n.object->GetComponent<RawImage>(); raw && raw->enabled()) target = true;
      if (Ref<Button> b = n.object->GetComponent<Button>(); b && b->enabled()) target = true;
      if (Ref<Toggle> t = n.object->GetComponent<Toggle>(); t && t->enabled()) target = true;
      if (Ref<InputField> f = n.object->GetComponent<InputField>(); f && f->enabled()) target = true;
      if (!target || !contains(n)) return;
      top = n.object;
      if (topScroll && !under(top, topScroll)) topScroll = nullptr;  // something above covers it
    });
  }
  if (scroll && topScroll) *scroll = topScroll->ref();
  if (!top) return {};
  for (ObjectRef o = top->ref(); o; o = o->parent()) {
    if (Ref<Button> b = o->GetComponent<Button>(); b && b->enabled()) return o;
    if (Ref<Toggle> t = o->GetComponent<Toggle>(); t && t->enabled()) return o;
    if (Ref<InputField> f = o->GetComponent<InputField>(); f && f->enabled()) return o;
  }
  return {};
}

// --- layout queries -------------------------------------------------------------------------------

std::optional<glm::mat4> LayoutMatrix(const GameObject& object) {
  // The outermost canvas above (or on) the object decides the layout space.
  std::vector<const GameObject*> chain;
  const GameObject* canvas = nullptr;
  size_t canvasIndex = 0;
  for (const GameObject* o = &object; o;) {
    chain.push_back(o);
    if (Ref<Canvas> c = o->GetComponent<Canvas>(); c && c->enabled()) {
      canvas = o;
      canvasIndex = chain.size() - 1;
    }
    ObjectRef p = o->parent();
    o = p.get();
  }
  if (!canvas) return std::nullopt;
  glm::mat4 m = CanvasBase(*canvas);
  for (size_t i = canvasIndex; i-- > 0;) m = m * LocalMatrix(chain[i]->transform());
  return m;
}

std::optional<glm::vec4> LayoutRect(const GameObject& object) {
  Ref<RectTransform> rt = object.GetComponent<RectTransform>();
  auto m = LayoutMatrix(object);
  if (!rt || !m) return std::nullopt;
  glm::vec4 r = rt->rect();
  glm::vec2 lo(1e30f), hi(-1e30f);
  glm::vec2 corners[4] = {{r.x, r.y}, {r.x + r.z, r.y}, {r.x + r.z, r.y + r.w}, {r.x, r.y + r.w}};
  for (glm::vec2 c : corners) {
    glm::vec2 p(*m * glm::vec4(c, 0.0f, 1.0f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return glm::vec4(lo, hi - lo);
}

std::optional<glm::vec3> WorldToLayout(glm::vec3 world) {
  Ref<Camera> cam = Camera::main();
  if (!cam) return std::nullopt;
  return cam->WorldToScreen(world, {kLayoutWidth, kLayoutHeight});
}

}  // namespace slots
