#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/text/Number.h"

namespace frame {
namespace {

// The display texts of the progress tick, built from the frame's conversions the way the
// window builds them.
Text SpeedText(std::int32_t bytesPerSecond) {
  if (AtLeast(bytesPerSecond / 1024.0, 1024)) {
    return DecimalText(RoundTo(static_cast<float>(bytesPerSecond / 1048576.0), 2)) + "MB/S";
  }
  return IntText(ToInt(bytesPerSecond / 1024.0)) + "KB/S";
}

Text SizeText(std::int64_t bytes) {
  if (AtLeast(static_cast<double>(bytes) / 1048576.0, 1024)) {
    return FixedText(static_cast<double>(bytes) / 1073741824.0, 2) + "GB";
  }
  return FixedText(static_cast<double>(bytes) / 1048576.0, 2) + "MB";
}

int BarValue(float fraction) { return ToInt(static_cast<double>(fraction) * 100); }

Text PercentText(float fraction) { return FixedText(static_cast<double>(fraction) * 100, 1) + "%"; }

Text DurationPart(double part) { return (AtLeast(part, 10) ? "" : "0") + IntText(ToInt(part)); }

Text Duration(std::int32_t seconds) {
  if (seconds == 0) return "00:00:00";
  double x = seconds;
  return DurationPart(std::floor(std::fmod(x / 3600, 60))) + ":" +
         DurationPart(std::floor(std::fmod(x / 60, 60))) + ":" +
         DurationPart(std::floor(std::fmod(x, 60)));
}

Text RemainingText(std::int64_t total, std::int64_t downloaded, std::int32_t speed) {
  return Duration(ToInt((static_cast<double>(total) - static_cast<double>(downloaded)) /
                            static_cast<double>(speed) +
                        2));
}

TEST(ProgressTextTest, Speed) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0KB/S"},       {1023, "0KB/S"},       {153600, "150KB/S"},  {1048575, "1023KB/S"},
      {1048576, "1MB/S"}, {1300000, "1.24MB/S"}, {1572864, "1.5MB/S"}, {5000000, "4.77MB/S"},
  };
  for (const auto& [speed, text] : cases) EXPECT_EQ(SpeedText(speed), text) << speed;
}

TEST(ProgressTextTest, Sizes) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00MB"},          {5243, "0.01MB"},          {5242880, "5.00MB"},
      {12345678, "11.77MB"},  {1073741823, "1024.00MB"}, {1073741824, "1.00GB"},
      {1610612736, "1.50GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(ProgressTextTest, BarValueAndPercent) {
  const struct {
    float fraction;
    int bar;
    const char* percent;
  } cases[] = {
      {0.0f, 0, "0.0%"},   {0.001f, 0, "0.1%"},      {0.456f, 45, "45.6%"},
      {0.5f, 50, "50.0%"}, {0.99995f, 99, "100.0%"}, {1.0f, 100, "100.0%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BarValue(c.fraction), c.bar) << c.fraction;
    EXPECT_EQ(PercentText(c.fraction), c.percent) << c.fraction;
  }
}

TEST(ProgressTextTest, RemainingTimeAndDurations) {
  EXPECT_EQ(RemainingText(10485760, 5242880, 1048576), "00:00:07");
  EXPECT_EQ(RemainingText(0, 0, 1000), "00:00:02");
  EXPECT_EQ(RemainingText(10485760, 0, 0), "00:00:00");
  EXPECT_EQ(RemainingText(0, 0, 0), "00:00:00");
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "00:00:00"},     {7, "00:00:07"},      {61, "00:01:01"},     {3600, "01:00:00"},
      {90061, "25:01:01"}, {215999, "59:59:59"}, {216000, "00:00:00"}, {219600, "01:00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Duration(seconds), text) << seconds;
}

TEST(ToIntTest, CutsTowardZeroAndKeepsTheLow32Bits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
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

TEST(IntTextTest, PlainDecimal) {
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(-49), "-49");
  EXPECT_EQ(IntText(1073741824), "1073741824");
  EXPECT_EQ(IntText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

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
  EXPECT_FALSE(std::signbit(RoundTo(-0.001, 2)));
}

TEST(DecimalTextTest, WritesAsPercentPoint13g) {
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
  EXPECT_EQ(DecimalText(1.5), "1.5");
  EXPECT_EQ(DecimalText(1e20), "1e+20");
}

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
  EXPECT_EQ(TextToNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(TextToNumber(std::string(400, '9')), HUGE_VAL);
}

TEST(TextToNumberTest, ReadsOnlyTheGivenBytes) {
  const char digits[] = {'1', '2', '3', '4'};
  EXPECT_EQ(TextToNumber(std::string_view(digits, 2)), 12.0);
  EXPECT_EQ(TextToNumber(std::string_view("2.5e3", 4)), 2.5);
}

TEST(TextToNumberTest, SinglePrecisionVersions) {
  const double current = 2.0;
  EXPECT_EQ(static_cast<float>(TextToNumber("2.0000001")), 2.0f);
  EXPECT_TRUE(AtLeast(current, static_cast<float>(TextToNumber("2.0000001"))));
  EXPECT_FALSE(AtLeast(current, static_cast<float>(TextToNumber("2.0000003"))));
  EXPECT_FALSE(AtLeast(current, static_cast<float>(TextToNumber("２．１"))));
  EXPECT_TRUE(AtLeast(current, static_cast<float>(TextToNumber(""))));
}

TEST(AtLeastTest, TolerantComparison) {
  EXPECT_TRUE(AtLeast(1.0, 1.0));
  EXPECT_TRUE(AtLeast(1.0, 1.0 + 0.5e-7));
  EXPECT_FALSE(AtLeast(1.0, 1.0 + 2e-7));
  EXPECT_TRUE(AtLeast(1024.0, 1023.99999999));
  EXPECT_FALSE(AtLeast(1023.999, 1024.0));
}

TEST(NumberLocaleTest, TextsDoNotFollowTheCLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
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
  if (!changed) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

}  // namespace
}  // namespace frame
