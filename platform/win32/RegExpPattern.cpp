// "VBScript.RegExp" patterns in PCRE2's terms: the pattern is read as PCRE2 reads it and
// only what the component means otherwise is written anew.

#define PCRE2_CODE_UNIT_WIDTH 16
#include "platform/win32/RegExpPattern.h"

#include <pcre2.h>

#include <algorithm>
#include <optional>

namespace com {

namespace {

// The component's line ends are CR, LF, U+2028 and U+2029, with CR LF one break. No newline
// convention of PCRE2 is that set (ANY also breaks at VT, FF and NEL), so "." and the
// multi-line "^" and "$" are written out as a class and assertions; neither "^" nor "$" falls
// between the CR and the LF of a pair.
constexpr std::u16string_view kAnyButLineEnd = u"[^\\n\\r\\u2028\\u2029]";
constexpr std::u16string_view kLineStart = u"(?:(?<![^\\n\\r\\u2028\\u2029])(?!(?<=\\r)\\n))";
constexpr std::u16string_view kLineEnd = u"(?:(?![^\\n\\r\\u2028\\u2029])(?!(?<=\\r)\\n))";
// PCRE2's "\v" is any vertical space; the component's is the vertical tab alone.
constexpr std::u16string_view kVerticalTab = u"\\x0B";

// The unit that the escape "\uXXXX" at `at` stands for.
std::optional<char16_t> UnitEscape(std::u16string_view pattern, std::size_t at) {
  if (pattern.size() - at < 6 || pattern[at] != u'\\' || pattern[at + 1] != u'u') {
    return std::nullopt;
  }
  char16_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    char16_t digit = pattern[i];
    int value = digit >= u'0' && digit <= u'9'   ? digit - u'0'
                : digit >= u'a' && digit <= u'f' ? digit - u'a' + 10
                : digit >= u'A' && digit <= u'F' ? digit - u'A' + 10
                                                 : -1;
    if (value < 0) return std::nullopt;
    unit = static_cast<char16_t>(unit * 16 + value);
  }
  return unit;
}

// Where a POSIX item such as "[:digit:]" that starts at `at` inside a class ends, by PCRE2's
// reading of it; just past the "[" when there is none.
std::size_t PosixItemEnd(std::u16string_view pattern, std::size_t at) {
  std::size_t none = at + 1;
  if (pattern.size() - at < 2) return none;
  char16_t terminator = pattern[at + 1];
  if (terminator != u':' && terminator != u'.' && terminator != u'=') return none;
  for (std::size_t i = at + 2; pattern.size() - i >= 2; ++i) {
    if (pattern[i] == u'\\' && (pattern[i + 1] == u']' || pattern[i + 1] == u'\\')) {
      ++i;
    } else if ((pattern[i] == u'[' && pattern[i + 1] == terminator) || pattern[i] == u']') {
      return none;
    } else if (pattern[i] == terminator && pattern[i + 1] == u']') {
      return i + 2;
    }
  }
  return none;
}

}  // namespace

// The pattern in PCRE2's terms. It is read as PCRE2 reads it (escapes, classes with their
// POSIX items, \Q...\E and comments) so that only real "."s, "^"s, "$"s and "\v"s change.
std::u16string PcrePattern(std::u16string_view pattern, bool multiline) {
  std::u16string out;
  bool inClass = false;
  std::size_t i = 0;
  auto copyUpTo = [&](std::size_t end) {
    end = std::min(end, pattern.size());
    out.append(pattern.substr(i, end - i));
    i = end;
  };
  while (i < pattern.size()) {
    char16_t unit = pattern[i];
    if (unit == u'\\' && i + 1 < pattern.size()) {
      char16_t escaped = pattern[i + 1];
      auto high = UnitEscape(pattern, i);
      auto low = high ? UnitEscape(pattern, i + 6) : std::nullopt;
      if (escaped == u'v') {
        out += kVerticalTab;
        i += 2;
      } else if (high && low && IsHighSurrogate(*high) && IsLowSurrogate(*low)) {
        // PCRE2 takes no escape for half a character in UTF-16; the pair goes in as itself.
        out += *high;
        out += *low;
        i += 12;
      } else if (escaped == u'Q') {
        std::size_t end = pattern.find(u"\\E", i + 2);
        copyUpTo(end == std::u16string_view::npos ? end : end + 2);
      } else if ((escaped == u'p' || escaped == u'P') && i + 2 < pattern.size() &&
                 pattern[i + 2] == u'{') {
        std::size_t end = pattern.find(u'}', i + 3);  // "\p{^L}" is no line start
        copyUpTo(end == std::u16string_view::npos ? end : end + 1);
      } else {
        copyUpTo(i + (escaped == u'c' ? 3 : 2));  // "\c" takes the character after it
      }
    } else if (inClass) {
      if (unit == u']') inClass = false;
      copyUpTo(unit == u'[' ? PosixItemEnd(pattern, i) : i + 1);
    } else if (unit == u'(' && pattern.substr(i, 3) == u"(?#") {
      std::size_t end = pattern.find(u')', i + 3);
      copyUpTo(end == std::u16string_view::npos ? end : end + 1);
    } else if (unit == u'.') {
      out += kAnyButLineEnd;
      ++i;
    } else if (multiline && unit == u'^') {
      out += kLineStart;
      ++i;
    } else if (multiline && unit == u'$') {
      out += kLineEnd;
      ++i;
    } else {
      // After "[" and "[^" a "]" closes the class at once: empty classes are allowed.
      if (unit == u'[') {
        inClass = true;
        if (i + 1 < pattern.size() && pattern[i + 1] == u'^') copyUpTo(i + 1);
      }
      copyUpTo(i + 1);
    }
  }
  return out;
}

std::uint32_t PcreOptions(bool ignoreCase) {
  // UTF mode folds case by Unicode while "\w", "\d", "\s" and "\b" stay ASCII (PCRE2_UCP
  // would widen them). A subject with half a surrogate pair is still matched: the half is
  // a place no match crosses.
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                          PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                          PCRE2_DOLLAR_ENDONLY;
  if (ignoreCase) options |= PCRE2_CASELESS;
  return options;
}

}  // namespace com
