// The settings file reader on any bytes: it never fails other than by saying why, and what
// it reads is written back as a file that reads the same, with nothing left over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const slots::detail::StoreText read = slots::detail::ReadStoreText(text);
  if (!read.damage.empty()) {
    if (!read.values.empty() || !read.aside.empty()) __builtin_trap();
    return 0;
  }
  const slots::detail::StoreText again = slots::detail::ReadStoreText(slots::detail::WriteStoreText(read.values));
  if (!again.damage.empty() || !again.aside.empty() || again.values != read.values) __builtin_trap();
  return 0;
}
