/*
 * Pins the exact text that amounts, times and stored values turn into, mostly through tables of a
 * value and its expected string.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <limits>

namespace slots {
namespace {

TEST(Format, NumberGroupsThousandsAndRoundsHalvesAwayFromZero) {
  // Rounding comes before grouping, so 999.5 gains a separator as 1,000. A value that rounds to
  // zero loses its sign: -0.4 gives 0.
  const std::pair<double, const char*> cases[] = {
      {6000000, "6,000,000"},
      {0, "0"},
      {1250000, "1,250,000"},
      {999.5, "1,000"},
      {999.49, "999"},
      {50000, "50,000"},
      {450000, "450,000"},
      {-1234567, "-1,234,567"},
      {-2.5, "-3"},
      {-0.4, "0"},
      {100, "100"},
      {1000, "1,000"},
      {12345.678, "12,346"},
      {1e15, "1,000,000,000,000,000"},
      // Either side of the largest amounts written from a 64-bit integer.
      {8999999999999998976.0, "8,999,999,999,999,998,976"},
      {9e18, "9,000,000,000,000,000,000"},
      {-9e18, "-9,000,000,000,000,000,000"},
      {1e19, "10,000,000,000,000,000,000"},
      {-0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(FormatNumber(value), text) << value;
}

TEST(Format, MinutesAndSeconds) {
  EXPECT_EQ(FormatMinSec(1, 58), "1:58");
  EXPECT_EQ(FormatMinSec(0, 0), "0:00");
  EXPECT_EQ(FormatMinSec(0, 7), "0:07");
  // Seconds are padded to two digits but never carried into minutes, so 100 stays as it is. The
  // sign stands outside the padding: -5 gives -05.
  EXPECT_EQ(FormatMinSec(12, 100), "12:100");
  EXPECT_EQ(FormatMinSec(0, -5), "0:-05");
}

TEST(Format, PlainIntegers) {
  EXPECT_EQ(FormatInt(9), "9");
  EXPECT_EQ(FormatInt(-12), "-12");
  EXPECT_EQ(FormatInt(1234567), "1234567");
}

TEST(Format, ShortestStoredText) {
  // Both switches to an exponent are covered: 15 digits stay plain while 1e15, with 16, does not,
  // and 0.0001 stays plain while 1e-5 does not. The exponent has a sign and at least two digits.
  const std::pair<double, const char*> cases[] = {
      {6000000, "6000000"},
      {0, "0"},
      {0.5, "0.5"},
      {-42, "-42"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1.5e16, "1.5E+16"},
      {0.0001, "0.0001"},
      {1e-5, "1E-05"},
      {1234.25, "1234.25"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(FormatShortest(value), text) << value;
}

}  // namespace
}  // namespace slots
