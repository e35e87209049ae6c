// Avatars as the server keeps them: an upload is decoded with libjpeg-turbo (made and
// fuzzed for hostile input) within size limits, and encoded anew, so only pixels survive:
// no metadata, no trailing bytes, nothing the uploader chose but the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace slots {

struct AvatarLimits {
  size_t maxBytes = 1024 * 1024;  // of the upload
  int maxSide = 2048;             // pixels, each side
  int quality = 85;               // of the stored picture
};

// The upload as a fresh baseline JPEG (RGB; a CMYK or YCCK picture converted), or nullopt with the reason in *why when
// it is too large, not a JPEG, damaged (a decoder warning counts), or wider or taller than allowed.
std::optional<std::string> ReencodeAvatar(std::span<const uint8_t> upload, const AvatarLimits& limits,
                                          std::string* why = nullptr);

// A small picture of one colour (for tests, benchmarks and seeds), as a JPEG.
std::string SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace slots
