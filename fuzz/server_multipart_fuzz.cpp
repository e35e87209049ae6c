// Multipart bodies (the avatar upload). The input's first line is the Content-Type header,
// the rest the body. Every part read lies inside the body, and none is larger than it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t eol = input.find('\n');
  const std::string_view type = input.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  const std::string boundary = slots::MultipartBoundary(type);
  if (boundary.size() > 70) std::abort();
  const auto parts = slots::DecodeMultipart(boundary.empty() ? std::string_view("x") : boundary, body, 16);
  if (!parts) return 0;
  if (parts->size() > 16) std::abort();
  size_t total = 0;
  for (const auto& part : *parts) total += part.data.size() + part.name.size();
  if (total > body.size()) std::abort();
  return 0;
}
