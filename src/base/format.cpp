#include "base/format.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace slots {

namespace {

// Inserts ',' every three digits from the right into a run of digits.
std::string GroupDigits(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  size_t lead = digits.size() % 3;
  if (lead == 0) lead = 3;
  out.append(digits.substr(0, lead));
  for (size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits.substr(i, 3));
  }
  return out;
}

}  // namespace

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  double whole = std::round(value);  // halves away from zero
  bool negative = whole < 0;
  // Balances are counted up on screen every frame: amounts that fit 64 bits are written
  // straight from the integer (the same digits "%.0f" gives), grouped as they are written.
  if (std::fabs(whole) < 9.0e18) {
    uint64_t n = static_cast<uint64_t>(std::fabs(whole));
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    int inGroup = 0;
    do {
      if (inGroup == 3) {
        *--p = ',';
        inGroup = 0;
      }
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
      ++inGroup;
    } while (n != 0);
    if (negative) *--p = '-';
    return std::string(p, end);
  }
  // Every double this large is a whole number, so "%.0f" prints it exactly.
  std::string digits = fmt::format("{:.0f}", std::fabs(whole));
  std::string out = GroupDigits(digits);
  if (negative) out.insert(out.begin(), '-');
  return out;
}

std::string FormatMinSec(int minutes, int seconds) {
  long long s = seconds;
  return fmt::format("{}:{}{:02}", minutes, s < 0 ? "-" : "", s < 0 ? -s : s);
}

std::string FormatInt(long long value) { return fmt::format("{}", value); }

std::string FormatShortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";
  // Shortest round-trip digits (fmt's "{}", as plain or exponent text), then read off as the
  // digits without leading or trailing zeros and the decimal exponent of the first one.
  const std::string shortest = fmt::format("{}", value);
  std::string_view text(shortest);
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t e = text.find_first_of("eE");
  int exponent = e == std::string_view::npos ? 0 : std::atoi(std::string(text.substr(e + 1)).c_str());
  const std::string_view mantissa = text.substr(0, e);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  exponent += static_cast<int>(point) - 1;
  const size_t lead = digits.find_first_not_of('0');
  digits.erase(0, lead);
  exponent -= static_cast<int>(lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
  } else if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return out;
}

std::optional<double> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
#if defined(__cpp_lib_to_chars)
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
#else
  // A library without floating-point from_chars (emscripten's libc++ 13): strtod, on the
  // texts from_chars would read (no hexadecimal, no leading '+', no blanks).
  std::string_view rest = text.front() == '-' ? text.substr(1) : text;
  const auto lower = [](std::string_view t) {
    std::string l(t);
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  };
  const std::string word = lower(rest);
  if (word != "inf" && word != "infinity" && word != "nan") {
    for (size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      const bool sign = (c == '-' || c == '+') && i > 0 && (rest[i - 1] == 'e' || rest[i - 1] == 'E');
      if (!sign && !(c >= '0' && c <= '9') && c != '.' && c != 'e' && c != 'E') return std::nullopt;
    }
    if (rest.empty() || rest.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
#endif
  return value;
}

bool ParseNumber(std::string_view text, double& out) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::optional<double> value = ParseDecimal(text);
  if (!value || !std::isfinite(*value)) return false;
  out = *value;
  return true;
}

}  // namespace slots
