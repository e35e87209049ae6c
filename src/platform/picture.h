// Pictures in memory and their file formats: decoding PNG and JPEG, encoding JPEG (avatar
// uploads) and PNG (screenshots), and bilinear scaling.
//
// A Picture is 8-bit RGBA, rows from the top, no padding: pixel (x, y) starts at byte
// 4 * (y * width + x). Colour channels are not premultiplied by alpha.
#pragma once

#include <cassert>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace slots {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  Picture() = default;
  Picture(int w, int h);  // transparent black
  bool empty() const { return width <= 0 || height <= 0; }
  // True when the pixel buffer matches the size (what every operation below expects).
  bool valid() const;
  // The 4 bytes of pixel (x, y); x and y must lie inside the picture.
  uint8_t* at(int x, int y) {
    assert(x >= 0 && y >= 0 && x < width && y < height && "pixel outside the picture");
    return pixels.data() + 4 * (static_cast<size_t>(y) * width + x);
  }
  const uint8_t* at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width && y < height && "pixel outside the picture");
    return pixels.data() + 4 * (static_cast<size_t>(y) * width + x);
  }
};

// A picture, or the reason there is none (error is empty exactly when decoding worked).
struct PictureResult {
  Picture picture;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Largest width or height DecodePicture accepts; bigger ones are refused as corrupt.
inline constexpr int kMaxPictureSide = 16384;

// Decodes PNG or JPEG bytes (any channel count; the result is RGBA). Anything else, damaged
// data or a side above kMaxPictureSide gives an error text, never a crash.
PictureResult DecodePicture(std::span<const uint8_t> bytes);

// JPEG at quality 1..100 (values outside are clamped); alpha is dropped. PNG keeps alpha.
// Both return an empty vector for an empty or invalid picture.
std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality);
std::vector<uint8_t> EncodePng(const Picture& picture);

// The picture resampled to w x h (both >= 1) by bilinear filtering, with pixel centres
// aligned (destination centre x + 0.5 maps to source (x + 0.5) * srcW / w) and edges
// clamped, each channel rounded to the nearest value. An empty source gives an empty result.
Picture ScaleBilinear(const Picture& picture, int w, int h);

// A player's picture cut round as the built-in portraits are: the disc inscribed in its centre
// square keeps the picture, edged with a soft light rim; outside it is transparent. Same size;
// an empty or invalid picture comes back as it was.
Picture RoundPortrait(Picture picture);

// Reads and decodes a PNG or JPEG file.
PictureResult LoadPicture(const std::filesystem::path& file);
// Writes a picture as PNG, or as JPEG at `jpegQuality` when the extension is .jpg or
// .jpeg (case-insensitive). Returns false with the reason in *error (when given).
bool SavePicture(const std::filesystem::path& file, const Picture& picture, int jpegQuality = 90,
                 std::string* error = nullptr);

}  // namespace slots
