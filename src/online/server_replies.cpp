/*
 * Turns a raw reply body into a bounded jackpot figure, or into nothing when the text or its value
 * does not fit.
 */
#include "online/server_replies.h"

#include <cmath>
#include <optional>

#include "base/format.h"

namespace slots {

namespace {
constexpr double kLargestFigure = 9007199254740992.0;  // 2^53
}  // namespace

std::optional<double> ReadJackpotFigure(std::string_view body) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!body.empty() && space(body.front())) body.remove_prefix(1);
  while (!body.empty() && space(body.back())) body.remove_suffix(1);
  // Only one '+' goes, so "+-5" still meets the sign check and is refused.
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  // from_chars would take "-0"; a figure has no sign but the '+' above.
  if (body.empty() || body.front() == '-') return std::nullopt;
  const std::optional<double> value = ParseDecimal(body);
  // A NaN would pass both comparisons, so isfinite has to catch it.
  if (!value || !std::isfinite(*value) || *value < 0 || *value > kLargestFigure) return std::nullopt;
  return value;
}

}  // namespace slots
