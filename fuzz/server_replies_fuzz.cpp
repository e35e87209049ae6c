// The client's reading of server replies on any bytes. A jackpot figure, when one is read,
// is a finite whole-or-fractional amount from 0 to 2^53 and reads the same again from its
// shortest text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/format.h"
#include "online/server_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::optional<double> figure = slots::ReadJackpotFigure(body);
  if (!figure) return 0;
  if (!std::isfinite(*figure) || *figure < 0 || *figure > 9007199254740992.0) __builtin_trap();
  const std::optional<double> again = slots::ReadJackpotFigure(slots::FormatShortest(*figure));
  if (!again || *again != *figure) __builtin_trap();
  return 0;
}
