/*
 * Turns PNG or JPEG bytes into RGBA pictures and back through stb, and reshapes pictures in
 * memory. LoadPicture reads a whole file and hands the bytes to DecodePicture; SavePicture picks
 * an encoder by file extension and writes what it returns. Failures travel as values: an error
 * text from the decoding side, an empty byte vector from the encoders, which SavePicture turns
 * into false and a reason. No state is kept here between calls.
 */
#include "platform/picture.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

// Our own copies of the decoders, with internal linkage, so that another part of the program
// that also embeds stb cannot clash with them. Only the two formats the game uses are built.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// Must come before the stb include, which reads it while compiling the decoder; a picture with a
// longer side is then refused.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace slots {
namespace {

static_assert(kMaxPictureSide == STBI_MAX_DIMENSIONS);

// stb hands over its output in pieces, so each call appends to the vector passed as `context`.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

std::string LowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

Picture::Picture(int w, int h) : width(w), height(h) {
  assert(w >= 0 && h >= 0 && "picture size must not be negative");
  // Widening to size_t before multiplying keeps the byte count from overflowing int, as 30000 x
  // 30000 x 4 would.
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
}

// A 2 x 3 picture needs 24 bytes. A 0 x 0 one without pixels is valid as well as empty, so callers
// test both.
bool Picture::valid() const {
  return width >= 0 && height >= 0 && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

PictureResult DecodePicture(std::span<const uint8_t> bytes) {
  PictureResult result;
  if (bytes.empty()) {
    result.error = "no picture data";
    return result;
  }
  // stb takes the length as an int; a larger size would be cut short by the cast below.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    result.error = "picture data too large";
    return result;
  }
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Reading the header first tells a foreign format from a picture whose header is good but whose
  // pixel data fails to decode.
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
    result.error = std::string("not a PNG or JPEG picture (") + stbi_failure_reason() + ")";
    return result;
  }
  // The final 4 asks for RGBA whatever the file holds; `channels` still reports the file's own
  // count, so it must not be used to size the buffer.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
  if (!data) {
    result.error = std::string("damaged picture (") + stbi_failure_reason() + ")";
    return result;
  }
  result.picture.width = w;
  result.picture.height = h;
  result.picture.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  return result;
}

std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality) {
  assert(picture.valid() && "pixel buffer does not match the picture size");
  std::vector<uint8_t> out;
  // Asserts vanish in release builds, so the same condition is tested again before stb reads the
  // buffer.
  if (picture.empty() || !picture.valid()) return out;
  quality = std::clamp(quality, 1, 100);
  if (!stbi_write_jpg_to_func(AppendBytes, &out, picture.width, picture.height, 4, picture.pixels.data(), quality)) {
    // A failed encode may already have appended bytes; callers recognise failure by an empty
    // vector.
    out.clear();
  }
  return out;
}

std::vector<uint8_t> EncodePng(const Picture& picture) {
  assert(picture.valid() && "pixel buffer does not match the picture size");
  std::vector<uint8_t> out;
  if (picture.empty() || !picture.valid()) return out;
  if (!stbi_write_png_to_func(AppendBytes, &out, picture.width, picture.height, 4, picture.pixels.data(),
                              picture.width * 4)) {
    out.clear();
  }
  return out;
}

Picture RoundPortrait(Picture picture) {
  if (picture.empty() || !picture.valid()) return picture;
  // The built-in portraits (96 pixels) fill a disc of radius 46.5 and light its edge 3 wide.
  const float side = static_cast<float>(std::min(picture.width, picture.height));
  // Scaled from the 96-pixel original: a side of 192 gives radius 93 and rim 6. Below a side of 32
  // the rim stays 1 pixel wide.
  const float radius = side * (46.5f / 96.0f), rim = std::max(1.0f, side * (3.0f / 96.0f));
  const float cx = static_cast<float>(picture.width) * 0.5f, cy = static_cast<float>(picture.height) * 0.5f;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      // Coverage falls from 1 to 0 across one pixel at the edge: with radius 46.5, d = 46 gives 1,
      // 46.5 gives 0.5 and 47 gives 0.
      const float inside = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
      // The rim starts the same way at radius - rim and peaks at 0.7, which moves a channel of 55
      // to 195. Pixels beyond the disc are lightened too, but their alpha becomes 0.
      const float light = 0.7f * std::clamp(d - (radius - rim) + 0.5f, 0.0f, 1.0f);
      uint8_t* p = picture.at(x, y);
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::lround(p[k] + (255.0f - p[k]) * light));
      p[3] = static_cast<uint8_t>(std::lround(static_cast<float>(p[3]) * inside));
    }
  }
  return picture;
}

Picture ScaleBilinear(const Picture& src, int w, int h) {
  assert(w >= 1 && h >= 1 && "scaled size must be at least 1 x 1");
  assert(src.valid() && "pixel buffer does not match the picture size");
  if (src.empty() || !src.valid() || w < 1 || h < 1) return {};
  Picture dst(w, h);
  const double sx = static_cast<double>(src.width) / w;
  const double sy = static_cast<double>(src.height) / h;
  for (int y = 0; y < h; ++y) {
    // Going from 2 rows to 4, sy is 0.5: row 0 lands at -0.25 and is clamped to 0, row 1 lands at
    // 0.25, a blend of three quarters row 0 and one quarter row 1.
    double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(src.height - 1));
    int y0 = static_cast<int>(fy);
    // On the last row both neighbours are the same one, which keeps at() inside the picture.
    int y1 = std::min(y0 + 1, src.height - 1);
    double ty = fy - y0;
    for (int x = 0; x < w; ++x) {
      double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(src.width - 1));
      int x0 = static_cast<int>(fx);
      int x1 = std::min(x0 + 1, src.width - 1);
      double tx = fx - x0;
      const uint8_t* p00 = src.at(x0, y0);
      const uint8_t* p10 = src.at(x1, y0);
      const uint8_t* p01 = src.at(x0, y1);
      const uint8_t* p11 = src.at(x1, y1);
      uint8_t* out = dst.at(x, y);
      for (int c = 0; c < 4; ++c) {
        double top = p00[c] + (p10[c] - p00[c]) * tx;
        double bottom = p01[c] + (p11[c] - p01[c]) * tx;
        double v = top + (bottom - top) * ty;
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return dst;
}

PictureResult LoadPicture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    PictureResult result;
    result.error = "cannot open " + file.string();
    return result;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is normal here, so only a real read error (badbit) counts.
  if (in.bad()) {
    PictureResult result;
    result.error = "cannot read " + file.string();
    return result;
  }
  PictureResult result = DecodePicture(bytes);
  if (!result.ok()) result.error = file.string() + ": " + result.error;
  return result;
}

bool SavePicture(const std::filesystem::path& file, const Picture& picture, int jpegQuality, std::string* error) {
  std::string ext = LowerExtension(file);
  // Any other extension, or none, gives PNG. Encoding comes before the file is opened, so an
  // encoding failure leaves an existing file untouched.
  std::vector<uint8_t> bytes =
      (ext == ".jpg" || ext == ".jpeg") ? EncodeJpeg(picture, jpegQuality) : EncodePng(picture);
  if (bytes.empty()) {
    if (error) *error = "cannot encode an empty or invalid picture";
    return false;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), because buffered bytes may reach the disk only then and a full disk
  // would show up there.
  if (!out) {
    if (error) *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace slots
