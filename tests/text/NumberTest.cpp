/*
 * Tests the number helpers: truncation to 32 bits, integer and decimal texts, rounding half away
 * from zero, reading a leading number from text (full-width forms included), and a tolerant
 * at-least comparison. Expected texts are mostly fixed strings, and DecimalText is also matched
 * against snprintf. The last test switches the C numeric locale to one with a decimal comma, when
 * one is installed, to show that none of these follow it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/text/Number.h"

namespace text {
namespace {

TEST(ToIntTest, CutsTowardZeroAndKeepsTheLow32Bits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 4294967296 + 5 keeps 5 as its low 32 bits, 2^31 wraps to the minimum and -2^31-1 wraps to the
  // maximum. 1e19 lies past the 64-bit range and gives 0 like NaN, though its low 32 bits are not
  // all zero.
  const std::pair<double, std::int32_t> cases[] = {
      {7.9, 7},
      {-7.9, -7},
      {0.0, 0},
      {nan, 0},
      {inf, 0},
      {-inf, 0},
      {4294967296.0 + 5, 5},
      {2147483648.0, std::numeric_limits<std::int32_t>::min()},
      {-2147483649.0, std::numeric_limits<std::int32_t>::max()},
      {1e19, 0},
      {-1e19, 0},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(ToInt(value), expected) << value;
}

// INT64_MIN has no positive counterpart in int64, so this shows its sign and digits still come out
// whole.
TEST(IntTextTest, PlainDecimal) {
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(-49), "-49");
  EXPECT_EQ(IntText(1073741824), "1073741824");
  EXPECT_EQ(IntText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// 1.005 is stored slightly below 1.005 yet must round to 1.01, hence the nudge. Negative decimals
// round to tens, so 1234.5 at -1 gives 1230.
TEST(RoundToTest, HalfAwayFromZeroWithTheNudge) {
  const struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {0.0, 2, 0.0},    {2.5, 0, 3.0},        {-2.5, 0, -3.0},       {2.4999, 0, 2.0},
      {1.005, 2, 1.01}, {1.2397766, 2, 1.24}, {45.6000006, 1, 45.6}, {99.9949992, 1, 100.0},
      {-1.25, 1, -1.3}, {1234.5, -1, 1230.0}, {0.0049999, 2, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RoundTo(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
  }
  // -0.001 rounds to zero, and the zero must be positive so that texts made from it carry no minus
  // sign.
  EXPECT_FALSE(std::signbit(RoundTo(-0.001, 2)));
}

TEST(DecimalTextTest, WritesAsPercentPoint13g) {
  // Each value is compared with snprintf's %.13g. For example, 0.1 + 0.2 prints as 0.3 at 13
  // digits, and 99999999999999 has 14 digits, so it switches to exponent form.
  const double values[] = {0,
                           1,
                           -2.5,
                           1.5,
                           0.1 + 0.2,
                           1.24,
                           100,
                           1e20,
                           1e-5,
                           0.0001,
                           1.0 / 3,
                           123456789012345.0,
                           1024.0,
                           4.77,
                           -0.000123,
                           9999999999999.0,
                           99999999999999.0};
  for (double v : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.13g", v);
    EXPECT_EQ(DecimalText(v), expected) << v;
  }
  // These fixed expectations keep the test from resting on snprintf alone.
  EXPECT_EQ(DecimalText(1.5), "1.5");
  EXPECT_EQ(DecimalText(1e20), "1e+20");
}

// Values are rounded, not cut: 11.7737 gives 11.77, -1.25 gives -1.3 (half away from zero) and
// -0.001 gives 0.00 with no sign.
TEST(FixedTextTest, PadsToTheDecimals) {
  EXPECT_EQ(FixedText(5.0, 2), "5.00");
  EXPECT_EQ(FixedText(11.7737, 2), "11.77");
  EXPECT_EQ(FixedText(1.5, 2), "1.50");
  EXPECT_EQ(FixedText(0, 1), "0.0");
  EXPECT_EQ(FixedText(-1.25, 1), "-1.3");
  EXPECT_EQ(FixedText(-0.001, 2), "0.00");
  EXPECT_EQ(FixedText(7.25, 0), "7");
}

TEST(TextToNumberTest, ReadsALeadingNumber) {
  // Only a leading number counts. Text after it is ignored, and text with none reads as 0. An
  // exponent without digits is dropped, so "1e" gives 1. A comma ends the number, leading tabs and
  // line breaks are skipped, and full-width digits, signs, point, blank and e read like their
  // ASCII forms.
  const std::pair<const char*, double> cases[] = {
      {"2.1", 2.1},    {"2", 2.0},        {"2.0", 2.0},      {"1.9", 1.9},
      {"", 0.0},       {"abc", 0.0},      {"v2", 0.0},       {"  -3.5e2xyz", -350.0},
      {"+7", 7.0},     {".5", 0.5},       {"5.", 5.0},       {".", 0.0},
      {"-", 0.0},      {"1e", 1.0},       {"1e+", 1.0},      {"2E-1", 0.2},
      {"1,5", 1.0},    {"\t\r\n 4", 4.0}, {"1.2.3", 1.2},    {"1e400", HUGE_VAL},
      {"1e-400", 0.0}, {"２．１", 2.1},   {"１２３", 123.0}, {"－５", -5.0},
      {"　12", 12.0},  {"３ｅ２", 300.0}, {"2.1</a>", 2.1},  {"中2", 0.0},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_DOUBLE_EQ(TextToNumber(text), expected) << text;
  }
  // Four hundred digits still underflow to 0 or overflow to HUGE_VAL, so long inputs get the same
  // answer as short ones.
  EXPECT_EQ(TextToNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(TextToNumber(std::string(400, '9')), HUGE_VAL);
}

TEST(TextToNumberTest, ReadsOnlyTheGivenBytes) {
  // The array has no terminating zero, so only the view's length bounds the read. Likewise "2.5e",
  // cut from a longer view, reads as 2.5.
  const char digits[] = {'1', '2', '3', '4'};
  EXPECT_EQ(TextToNumber(std::string_view(digits, 2)), 12.0);
  EXPECT_EQ(TextToNumber(std::string_view("2.5e3", 4)), 2.5);
}

TEST(TextToNumberTest, SinglePrecisionVersions) {
  const double current = 2.0;
  // 2.0000001 is within half a float step of 2, so it becomes exactly 2.0f. 2.0000003 rounds to
  // the next float, about 2.4e-7 above 2, which AtLeast rejects.
  EXPECT_EQ(static_cast<float>(TextToNumber("2.0000001")), 2.0f);
  EXPECT_TRUE(AtLeast(current, static_cast<float>(TextToNumber("2.0000001"))));
  EXPECT_FALSE(AtLeast(current, static_cast<float>(TextToNumber("2.0000003"))));
  EXPECT_FALSE(AtLeast(current, static_cast<float>(TextToNumber("２．１"))));
  EXPECT_TRUE(AtLeast(current, static_cast<float>(TextToNumber(""))));
}

TEST(AtLeastTest, TolerantComparison) {
  EXPECT_TRUE(AtLeast(1.0, 1.0));
  // At 1.0 the tolerance lies between 0.5e-7 and 2e-7.
  EXPECT_TRUE(AtLeast(1.0, 1.0 + 0.5e-7));
  EXPECT_FALSE(AtLeast(1.0, 1.0 + 2e-7));
  EXPECT_TRUE(AtLeast(1024.0, 1023.99999999));
  EXPECT_FALSE(AtLeast(1023.999, 1024.0));
}

TEST(NumberLocaleTest, TextsDoNotFollowTheCLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned.
  std::string saved = old != nullptr ? old : "C";
  bool changed = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      changed = true;
      break;
    }
  }
  EXPECT_EQ(DecimalText(1.5), "1.5");
  EXPECT_EQ(FixedText(2.25, 1), "2.3");
  EXPECT_DOUBLE_EQ(TextToNumber("2.5"), 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  // The checks above run even without such a locale; the skip only records that the comma case
  // went untested.
  if (!changed) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

}  // namespace
}  // namespace text
