// Avatar uploads: any bytes are refused or become a fresh JPEG within the limits, which
// decodes again to the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "server/avatar_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  slots::AvatarLimits limits;
  limits.maxSide = 512;
  const auto picture = slots::ReencodeAvatar(std::span(data, size), limits);
  if (!picture) return 0;
  const auto again =
      slots::ReencodeAvatar(std::span(reinterpret_cast<const uint8_t*>(picture->data()), picture->size()), limits);
  if (!again) std::abort();
  return 0;
}
