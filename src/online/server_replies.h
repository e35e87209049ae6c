// How the game reads what the game servers answer. Every reply is outside input: these
// functions take any bytes and never crash; what they cannot use, they refuse.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace slots {

// The reply size each exchange allows (WebLimits::maxReplyBytes): a jackpot figure needs a
// few bytes, a ranking reply some kilobytes, a picture some megabytes.
inline constexpr size_t kJackpotReplyBytes = 64;
inline constexpr size_t kRankingReplyBytes = 64u << 10;
inline constexpr size_t kPictureReplyBytes = 4u << 20;

// The jackpot figure in a reply body: optional white space (space, tab, CR, LF), an optional
// '+', a decimal number and nothing else, finite and from 0 to 2^53 (the largest whole
// number a double holds exactly). Anything else is no figure.
std::optional<double> ReadJackpotFigure(std::string_view body);

}  // namespace slots
