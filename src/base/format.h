// Number formatting for labels and stored text.
//
// Amounts on screen use the "#,##0" form (also written "{0:n0}"): whole numbers, thousands
// grouped with ',', no decimals, halves rounded away from zero, a leading '-' for negative
// amounts ("-0" never appears). 6000000 -> "6,000,000", 999.5 -> "1,000".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace slots {

// "#,##0". Not-a-number gives "NaN", infinities "Infinity" / "-Infinity".
std::string FormatNumber(double value);

// "{0}:{1:00}": minutes as they are, seconds with at least two digits (5, 7 -> "5:07";
// a negative seconds value keeps its sign before the digits: "0:-05").
std::string FormatMinSec(int minutes, int seconds);

// A plain decimal integer, no grouping ("9", "-12").
std::string FormatInt(long long value);

// A double as stored text: the shortest digits that read back to the same value; whole
// numbers below 1e15 as plain digits ("6000000"), fractions in plain form when the
// exponent is between -4 and 14 ("0.5", "0.0001"), otherwise with an exponent ("1E+15", "1E-05").
std::string FormatShortest(double value);

// The whole of `text` as a decimal floating-point number, read as std::from_chars reads it
// (an optional '-', digits with an optional '.', an optional exponent; "inf" and "nan" too);
// nullopt when any of it is left over or it is not a number.
std::optional<double> ParseDecimal(std::string_view text);

// A stored number: optional surrounding white space, an optional '+', then a decimal
// floating-point number and nothing else. Non-finite values are refused, since a balance must
// stay a usable amount. False (and `out` unchanged) otherwise.
bool ParseNumber(std::string_view text, double& out);

}  // namespace slots
