/*
 * Turns picture files and UTF-8 text into 32-bit SDL surfaces that the caller owns. Pictures are
 * decoded elsewhere and copied row by row into a surface. For text, a font is opened first, a
 * layout pass turns the string into glyphs with fractional pen positions, and measuring and
 * drawing both use that pass, so their widths agree. Failing loads and renders return nullptr and
 * leave the reason in one string shared by the picture and font calls.
 */
#include "platform/sdl/web_addons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picture.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {

// The latest failure's text; a later success does not clear it, so it means something only after a
// call has failed.
std::string gError;
int gTtfInit = 0;

bool ReadFile(const char* file, std::vector<unsigned char>* bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The next code point of UTF-8 text (a broken byte reads as U+FFFD).
uint32_t NextCodePoint(const char*& p) {
  const auto b = static_cast<unsigned char>(*p++);
  if (b < 0x80) return b;
  // The lead byte gives the number of continuation bytes. E2 82 AC: more is 2, the mask 0x0F
  // leaves 2, and the two steps give 0x82, then 0x20AC.
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  uint32_t c = b & (0x3F >> more);
  for (; more > 0; --more) {
    const auto n = static_cast<unsigned char>(*p);
    // The pointer stays on the byte that does not fit, so it is read next as a start of its own.
    // The closing zero does not fit either, which keeps a cut-off sequence from running past the
    // end.
    if ((n & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (n & 0x3F);
    ++p;
  }
  return c;
}

}  // namespace

struct TTF_Font {
  // `info` points into these bytes, so they must stay unchanged as long as the font is used.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 1;
  int ascent = 0, descent = 0, lineGap = 0;  // pixels
};

int IMG_Init(int flags) { return flags; }
void IMG_Quit() {}
const char* IMG_GetError() { return gError.c_str(); }

SDL_Surface* IMG_Load(const char* file) {
  slots::PictureResult decoded = slots::LoadPicture(file);
  if (!decoded.error.empty()) {
    gError = decoded.error;
    return nullptr;
  }
  const slots::Picture& pic = decoded.picture;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pic.width, pic.height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    gError = SDL_GetError();
    return nullptr;
  }
  // Copied by rows because the surface's pitch may be wider than width * 4.
  for (int y = 0; y < pic.height; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                pic.pixels.data() + static_cast<size_t>(y) * pic.width * 4, static_cast<size_t>(pic.width) * 4);
  return s;
}

int TTF_Init() {
  ++gTtfInit;
  return 0;
}
int TTF_WasInit() { return gTtfInit; }
void TTF_Quit() { gTtfInit = 0; }
const char* TTF_GetError() { return gError.c_str(); }

TTF_Font* TTF_OpenFont(const char* file, int pixelSize) {
  auto* font = new TTF_Font();
  if (!ReadFile(file, &font->data) ||
      !stbtt_InitFont(&font->info, font->data.data(), stbtt_GetFontOffsetForIndex(font->data.data(), 0))) {
    gError = std::string("cannot read the font ") + file;
    delete font;
    return nullptr;
  }
  // As SDL_ttf: the size is the em square in pixels.
  font->scale = stbtt_ScaleForMappingEmToPixels(&font->info, static_cast<float>(pixelSize));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);
  // Both round away from the baseline, and descent is negative: 14.2 and -3.6 become 15 and -4, a
  // height of 19.
  font->ascent = static_cast<int>(std::ceil(ascent * font->scale));
  font->descent = static_cast<int>(std::floor(descent * font->scale));
  font->lineGap = static_cast<int>(std::lround(gap * font->scale));
  return font;
}

void TTF_CloseFont(TTF_Font* font) { delete font; }

int TTF_FontLineSkip(const TTF_Font* font) { return font->ascent - font->descent + font->lineGap; }

namespace {

// Lays the text out: each glyph's pen position (pixels from the left), and the whole width.
struct Laid {
  std::vector<std::pair<int, float>> glyphs;  // glyph index, pen x
  int width = 0;
};

// The pen stays fractional and only the total is rounded up: two advances of 7.4 without kerning
// give pens 0 and 7.4 and width 15.
Laid Lay(const TTF_Font* font, const char* text) {
  Laid laid;
  float pen = 0;
  int previous = 0;
  for (const char* p = text; *p;) {
    const int glyph = stbtt_FindGlyphIndex(&font->info, static_cast<int>(NextCodePoint(p)));
    if (previous) pen += font->scale * static_cast<float>(stbtt_GetGlyphKernAdvance(&font->info, previous, glyph));
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font->info, glyph, &advance, &bearing);
    laid.glyphs.emplace_back(glyph, pen);
    pen += font->scale * static_cast<float>(advance);
    previous = glyph;
  }
  laid.width = static_cast<int>(std::ceil(pen));
  return laid;
}

}  // namespace

int TTF_SizeUTF8(TTF_Font* font, const char* text, int* w, int* h) {
  if (w) *w = Lay(font, text).width;
  if (h) *h = font->ascent - font->descent;
  return 0;
}

SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color color) {
  const Laid laid = Lay(font, text);
  // At least one pixel each way, so empty text, measured as width 0, still gives a surface.
  const int w = std::max(laid.width, 1), h = std::max(font->ascent - font->descent, 1);
  std::vector<unsigned char> coverage(static_cast<size_t>(w) * h, 0);
  for (const auto& [glyph, pen] : laid.glyphs) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The glyph is rasterised at the pen's fraction and placed at its whole part: pen 7.4 gives
    // shift 0.4 and column 7 plus x0.
    const float shift = pen - std::floor(pen);
    stbtt_GetGlyphBitmapBoxSubpixel(&font->info, glyph, font->scale, font->scale, shift, 0, &x0, &y0, &x1, &y1);
    const int gw = x1 - x0, gh = y1 - y0;
    // A space has no pixels; its advance is already in the next pen.
    if (gw <= 0 || gh <= 0) continue;
    std::vector<unsigned char> bitmap(static_cast<size_t>(gw) * gh);
    stbtt_MakeGlyphBitmapSubpixel(&font->info, bitmap.data(), gw, gh, gw, font->scale, font->scale, shift, 0, glyph);
    const int left = static_cast<int>(std::floor(pen)) + x0, top = font->ascent + y0;
    for (int y = 0; y < gh; ++y) {
      const int ty = top + y;
      if (ty < 0 || ty >= h) continue;
      for (int x = 0; x < gw; ++x) {
        const int tx = left + x;
        if (tx < 0 || tx >= w) continue;
        unsigned char& c = coverage[static_cast<size_t>(ty) * w + tx];
        // Neighbouring boxes may overlap, so coverage adds up to a cap of 255; overwriting would
        // cut into the earlier glyph.
        c = static_cast<unsigned char>(std::min(255, c + bitmap[static_cast<size_t>(y) * gw + x]));
      }
    }
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    gError = SDL_GetError();
    return nullptr;
  }
  const uint32_t rgb = (static_cast<uint32_t>(color.r) << 16) | (static_cast<uint32_t>(color.g) << 8) | color.b;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < w; ++x) {
      // Coverage goes into alpha alone, the colour is not premultiplied: coverage 128 with alpha
      // 128 gives 64.
      const uint32_t a = coverage[static_cast<size_t>(y) * w + x] * color.a / 255u;
      row[x] = (a << 24) | rgb;
    }
  }
  return s;
}
