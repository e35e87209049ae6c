#include "server/avatar_codec.h"

#include <turbojpeg.h>

#include <memory>
#include <vector>

namespace slots {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::optional<std::string> Encode(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                                  std::string* why) {
  Handle encoder(tjInitCompress());
  if (!encoder) {
    if (why) *why = "no encoder";
    return std::nullopt;
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(encoder.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) != 0) {
    if (why) *why = std::string("cannot encode: ") + tjGetErrorStr2(encoder.get());
    tjFree(out);
    return std::nullopt;
  }
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return jpeg;
}

// CMYK as JPEG files hold it (inverted, the way Adobe's programs write it: 255 is no ink) to
// RGB, without a colour profile: each colour is its ink's complement darkened by the black.
std::vector<uint8_t> CmykToRgb(const std::vector<uint8_t>& cmyk) {
  std::vector<uint8_t> rgb(cmyk.size() / 4 * 3);
  for (size_t i = 0, o = 0; i + 3 < cmyk.size(); i += 4, o += 3) {
    const unsigned k = cmyk[i + 3];
    for (size_t c = 0; c < 3; ++c) rgb[o + c] = static_cast<uint8_t>((cmyk[i + c] * k + 127) / 255);
  }
  return rgb;
}

}  // namespace

std::optional<std::string> ReencodeAvatar(std::span<const uint8_t> upload, const AvatarLimits& limits,
                                          std::string* why) {
  auto refuse = [&](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (upload.empty()) return refuse("empty picture");
  if (upload.size() > limits.maxBytes)
    return refuse("picture larger than " + std::to_string(limits.maxBytes) + " bytes");
  Handle decoder(tjInitDecompress());
  if (!decoder) return refuse("no decoder");
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), upload.data(), static_cast<unsigned long>(upload.size()), &width, &height,
                          &subsampling, &colorspace) != 0) {
    return refuse("not a JPEG picture");
  }
  if (width <= 0 || height <= 0 || width > limits.maxSide || height > limits.maxSide) {
    return refuse("picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
                  std::to_string(limits.maxSide) + " a side");
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Phones and editors also write CMYK pictures (YCCK, or plain CMYK), which the decoder
  // gives only as CMYK.
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  std::vector<uint8_t> decoded(pixels * (cmyk ? 4 : 3));
  // A warning (a damaged or truncated picture) fails the decode; progressive pictures with
  // an absurd number of scans are refused instead of taking seconds.
  if (tjDecompress2(decoder.get(), upload.data(), static_cast<unsigned long>(upload.size()), decoded.data(), width, 0,
                    height, cmyk ? TJPF_CMYK : TJPF_RGB, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    return refuse(std::string("damaged JPEG picture: ") + tjGetErrorStr2(decoder.get()));
  }
  if (cmyk) decoded = CmykToRgb(decoded);
  return Encode(decoded, width, height, limits.quality, why);
}

std::string SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  return Encode(rgb, width, height, 90, nullptr).value_or("");
}

}  // namespace slots
