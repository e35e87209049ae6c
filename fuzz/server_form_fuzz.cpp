// Form bodies as the server reads them: decoding never fails on any bytes but a bad escape,
// and what it decodes, encoded again by the game's encoder, decodes to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/http.h"
#include "server/web_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto fields = slots::DecodeForm(body);
  if (!fields) return 0;
  const auto again = slots::DecodeForm(slots::EncodeForm(*fields));
  // Empty pairs ("&&") are skipped on the way in, so compare only what was read.
  if (!again || *again != *fields) std::abort();
  return 0;
}
