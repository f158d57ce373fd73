/*
 * Converts between doubles, 32-bit integers and decimal text. FixedText chains RoundTo,
 * DecimalText and zero padding; TextToNumber narrows full-width characters, scans the leading
 * number itself and hands just that span to from_chars, using strtod_l only when the value is out
 * of range.
 */
#include "platform/text/Number.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace text {

std::int32_t ToInt(double value) {
  if (!std::isfinite(value)) return 0;
  double whole = std::trunc(value);
  // Beyond 64 bits the conversion has no value; it reads as the indefinite integer, whose low
  // 32 bits are 0.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return 0;
  auto wide = static_cast<std::int64_t>(whole);
  // Going through unsigned types keeps the low 32 bits: 4294967297.9 truncates to 4294967297 and
  // gives 1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

Text IntText(std::int64_t value) { return std::to_string(value); }

double RoundTo(double value, int decimals) {
  if (value == 0.0) return 0.0;
  double scale = std::pow(10.0, decimals);
  // Works on the magnitude and puts the sign back: RoundTo(-1.25, 1) gives y of 12.5 plus the
  // nudge, whole 12 becomes 13, and the result is -1.3.
  double y = std::fabs(value) * scale + 1e-12;
  double whole = std::floor(y);
  if (y - whole >= 0.5) whole += 1.0;
  // A value that rounds to nothing is plain zero, never "-0".
  if (whole == 0.0) return 0.0;
  double result = whole / scale;
  return value < 0 ? -result : result;
}

Text DecimalText(double value) {
  // Written without the C library's locale, which a window toolkit may change.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  if (ec != std::errc()) return Text();
  return Text(buffer, end);
}

Text FixedText(double value, int decimals) {
  Text text = DecimalText(RoundTo(value, decimals));
  if (decimals <= 0) return text;
  // FixedText(2.5, 2) rounds to 2.5, writes "2.5", finds one decimal and adds one zero for "2.50";
  // FixedText(3, 2) has no point and becomes "3.00".
  size_t point = text.find('.');
  if (point == Text::npos) {
    text += '.';
    text.append(static_cast<size_t>(decimals), '0');
  } else {
    size_t have = text.size() - point - 1;
    if (have < static_cast<size_t>(decimals)) {
      text.append(static_cast<size_t>(decimals) - have, '0');
    }
  }
  return text;
}

namespace {

// The full-width row (A3 A1..A3 FE) and a few signs of row A1 read as their ASCII forms.
Text NarrowFullWidth(std::string_view text) {
  Text out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80 || pos + 1 >= text.size()) {
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    auto t = static_cast<unsigned char>(text[pos + 1]);
    if (b == 0xA3 && t >= 0xA1 && t <= 0xFE) {
      // Subtracting 0x80 moves the row onto ASCII with the same low seven bits: trail 0xB1 gives
      // 0x31, the digit 1.
      out += static_cast<char>(t - 0x80);
    } else if (b == 0xA1 && t == 0xA1) {
      out += ' ';
    } else if (b == 0xA1 && t == 0xAB) {
      out += '~';
    } else if (b == 0xA1 && (t == 0xEE || t == 0xEF)) {
      out += '*';
    } else {
      // Any other pair is copied whole, so its trail byte is never taken as ASCII on the next
      // step.
      out += static_cast<char>(b);
      out += static_cast<char>(t);
    }
    pos += 2;
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double TextToNumber(std::string_view text) {
  const Text s = NarrowFullWidth(text);
  size_t pos = 0;
  while (pos < s.size() && IsSpace(s[pos])) ++pos;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  const size_t numberStart = pos;
  size_t digits = 0;
  while (pos < s.size() && IsDigit(s[pos])) ++pos, ++digits;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && IsDigit(s[pos])) ++pos, ++digits;
  }
  // No digit before or after the point means no number, so "." or "-e5" reads 0.
  if (digits == 0) return 0.0;
  // An exponent counts only with a digit after it: in "2e+" pos stays before the e and 2 is read.
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    size_t e = pos + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && IsDigit(s[e])) {
      while (e < s.size() && IsDigit(s[e])) ++e;
      pos = e;
    }
  }
  double value = 0.0;
  // The span holds neither spaces nor the sign, which from_chars would refuse as '+'; the sign is
  // put back at the end.
  auto [end, ec] =
      std::from_chars(s.data() + numberStart, s.data() + pos, value, std::chars_format::general);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: overflow reads as infinity, underflow as zero.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string span(s.data() + numberStart, pos - numberStart);
    value = cLocale != locale_t{} ? strtod_l(span.c_str(), nullptr, cLocale) : 0.0;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

bool AtLeast(double a, double b) { return a - b >= -1e-7; }

}  // namespace text
