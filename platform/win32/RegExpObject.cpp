// "VBScript.RegExp": the scripting component's regular expressions over PCRE2's 16-bit
// library. Patterns and subjects are UTF-16 texts with the component's JavaScript-style
// syntax: case folds by Unicode, "\w" and "\d" are ASCII, "." stops at a line end (CR, LF,
// U+2028, U+2029), "^" and "$" see line ends only in multi-line mode, and "\v" is the
// vertical tab. Positions and lengths count code units.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/win32/Com.h"
#include "platform/win32/ComClasses.h"

namespace com {

namespace {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

PCRE2_SPTR Units(const std::u16string& text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

// The component's line ends are CR, LF, U+2028 and U+2029, with CR LF one break. No newline
// convention of PCRE2 is that set (ANY also breaks at VT, FF and NEL), so "." and the
// multi-line "^" and "$" are written out as a class and assertions; neither "^" nor "$" falls
// between the CR and the LF of a pair.
constexpr std::u16string_view kAnyButLineEnd = u"[^\\n\\r\\u2028\\u2029]";
constexpr std::u16string_view kLineStart = u"(?:(?<![^\\n\\r\\u2028\\u2029])(?!(?<=\\r)\\n))";
constexpr std::u16string_view kLineEnd = u"(?:(?![^\\n\\r\\u2028\\u2029])(?!(?<=\\r)\\n))";
// PCRE2's "\v" is any vertical space; the component's is the vertical tab alone.
constexpr std::u16string_view kVerticalTab = u"\\x0B";

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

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

// The units one step takes from `at`: a surrogate pair is one character.
std::size_t CharacterWidth(const std::u16string& text, std::size_t at) {
  bool pair = at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
  return pair ? 2 : 1;
}

// A 0-based index argument inside [0, count), as "Item" takes it.
std::optional<std::size_t> IndexArgument(std::span<const Variant> args, std::size_t count) {
  if (args.size() != 1) return std::nullopt;
  VariantType type = args[0].Type();
  if (type != VariantType::Int32 && type != VariantType::Double && type != VariantType::Bool) {
    return std::nullopt;
  }
  double index = std::nearbyint(args[0].ToNumber());
  if (!(index >= 0) || index >= static_cast<double>(count)) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// A text argument; numbers and booleans read as their text, an empty value as an empty text.
std::optional<std::u16string> TextArgument(const Variant& value) {
  switch (value.Type()) {
    case VariantType::Bytes:
    case VariantType::Object:
      return std::nullopt;
    default:
      return value.ToWide();
  }
}

std::optional<bool> FlagArgument(const Variant& value) {
  switch (value.Type()) {
    case VariantType::Empty:
    case VariantType::Bool:
    case VariantType::Int32:
    case VariantType::Double:
      return value.ToBool();
    default:
      return std::nullopt;
  }
}

struct Found {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::u16string>> groups;
};

class SubMatches final : public Dispatch {
 public:
  explicit SubMatches(std::vector<std::optional<std::u16string>> groups)
      : groups_(std::move(groups)) {}

  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Count") && args.empty()) {
      result = static_cast<std::int32_t>(groups_.size());
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Item")) {
      auto index = IndexArgument(args, groups_.size());
      if (!index) return false;
      // A group that took no part in the match is an empty value.
      if (groups_[*index]) {
        result = Variant(*groups_[*index]);
      } else {
        result = Variant();
      }
      return true;
    }
    return false;
  }
  bool PutProperty(std::string_view, const Variant&) override { return false; }
  bool CallMethod(std::string_view, std::span<const Variant>, Variant&) override { return false; }

 private:
  std::vector<std::optional<std::u16string>> groups_;
};

class Match final : public Dispatch {
 public:
  Match(std::u16string value, std::size_t firstIndex,
        std::vector<std::optional<std::u16string>> groups)
      : value_(std::move(value)),
        firstIndex_(static_cast<std::int32_t>(firstIndex)),
        subMatches_(std::make_shared<SubMatches>(std::move(groups))) {}

  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (!args.empty()) return false;
    if (EqualsIgnoringAsciiCase(name, "Value")) {
      result = value_;
    } else if (EqualsIgnoringAsciiCase(name, "FirstIndex")) {
      result = firstIndex_;
    } else if (EqualsIgnoringAsciiCase(name, "SubMatches")) {
      result = ObjectRef(subMatches_);
    } else {
      return false;
    }
    return true;
  }
  bool PutProperty(std::string_view, const Variant&) override { return false; }
  bool CallMethod(std::string_view, std::span<const Variant>, Variant&) override { return false; }

 private:
  std::u16string value_;
  std::int32_t firstIndex_;
  ObjectRef subMatches_;
};

class MatchCollection final : public Dispatch {
 public:
  explicit MatchCollection(std::vector<ObjectRef> matches) : matches_(std::move(matches)) {}

  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Count") && args.empty()) {
      result = static_cast<std::int32_t>(matches_.size());
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Item")) {
      auto index = IndexArgument(args, matches_.size());
      if (!index) return false;
      result = matches_[*index];
      return true;
    }
    return false;
  }
  bool PutProperty(std::string_view, const Variant&) override { return false; }
  bool CallMethod(std::string_view, std::span<const Variant>, Variant&) override { return false; }

 private:
  std::vector<ObjectRef> matches_;
};

class RegExp final : public Dispatch {
 public:
  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (!args.empty()) return false;
    if (EqualsIgnoringAsciiCase(name, "Pattern")) {
      result = pattern_;
    } else if (bool* flag = Flag(name)) {
      result = *flag;
    } else {
      return false;
    }
    return true;
  }

  bool PutProperty(std::string_view name, const Variant& value) override {
    if (EqualsIgnoringAsciiCase(name, "Pattern")) {
      auto text = TextArgument(value);
      if (!text) return false;
      pattern_ = std::move(*text);
      return true;
    }
    bool* flag = Flag(name);
    auto on = FlagArgument(value);
    if (!flag || !on) return false;
    *flag = *on;
    return true;
  }

  bool CallMethod(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Execute") && args.size() == 1)
      return Execute(args[0], result);
    if (EqualsIgnoringAsciiCase(name, "Replace") && args.size() == 2)
      return Replace(args[0], args[1], result);
    return false;
  }

 private:
  bool* Flag(std::string_view name) {
    if (EqualsIgnoringAsciiCase(name, "IgnoreCase")) return &ignoreCase_;
    if (EqualsIgnoringAsciiCase(name, "Global")) return &global_;
    if (EqualsIgnoringAsciiCase(name, "Multiline")) return &multiline_;
    return nullptr;
  }

  Code Compile() const {
    std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
        pcre2_compile_context_create(nullptr));
    if (!context) return nullptr;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    // UTF mode folds case by Unicode while "\w", "\d", "\s" and "\b" stay ASCII (PCRE2_UCP
    // would widen them). A subject with half a surrogate pair is still matched: the half is
    // a place no match crosses.
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                            PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                            PCRE2_DOLLAR_ENDONLY;
    if (ignoreCase_) options |= PCRE2_CASELESS;
    std::u16string pattern = PcrePattern(pattern_, multiline_);
    int error = 0;
    PCRE2_SIZE offset = 0;
    return Code(
        pcre2_compile(Units(pattern), pattern.size(), options, &error, &offset, context.get()));
  }

  // The match call from `start` as over the whole subject. Each call checks the subject's UTF
  // from the start to the length it is given, and the check cannot be turned off for subjects
  // that may hold half a surrogate pair: a global search over the whole subject would check it
  // again for every match. The call is made over a window of the subject instead, doubled
  // until it holds the answer: with hard partial matching, a match that ends before the
  // window's end, with no path before it reaching that end, is the match of the whole subject.
  // A window stays inside the stretch of whole characters from `start` (`broken` lists the
  // halves of pairs, in order), since the matcher treats a half as an end of its own; where
  // the answer needs more, the call is made over the whole subject, whose check then ends at
  // that half.
  static int MatchFrom(const pcre2_code* code, const std::u16string& subject,
                       const std::vector<std::size_t>& broken, std::size_t start,
                       pcre2_match_data* data) {
    auto next = std::lower_bound(broken.begin(), broken.end(), start);
    const std::size_t stretchEnd = next == broken.end() ? subject.size() : *next;
    // A start between the halves of a pair (after "\C") sees a half of its own.
    const bool insidePair = start > 0 && start < subject.size() &&
                            IsHighSurrogate(subject[start - 1]) && IsLowSurrogate(subject[start]);
    for (std::size_t window = 64; !insidePair && window < stretchEnd - start; window *= 2) {
      std::size_t length = start + window;
      // The window's last unit reads as in the whole subject: never the first half of a pair.
      if (IsHighSurrogate(subject[length - 1])) ++length;
      if (length >= stretchEnd) break;
      int rc = pcre2_match(code, Units(subject), length, start, PCRE2_PARTIAL_HARD, data, nullptr);
      if (rc >= 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        if (std::max(ovector[0], ovector[1]) < length) return rc;
      }
    }
    return pcre2_match(code, Units(subject), subject.size(), start, 0, data, nullptr);
  }

  // Every match in order, or only the first one without Global; nullopt when the pattern
  // does not compile or the matcher gives up.
  std::optional<std::vector<Found>> FindAll(const std::u16string& subject) const {
    Code code = Compile();
    if (!code) return std::nullopt;
    MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!data) return std::nullopt;
    std::uint32_t groupCount = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount);

    std::vector<std::size_t> broken;
    for (std::size_t at = 0; at < subject.size(); at += CharacterWidth(subject, at)) {
      if (IsHighSurrogate(subject[at]) || IsLowSurrogate(subject[at])) {
        if (CharacterWidth(subject, at) == 1) broken.push_back(at);
      }
    }
    std::vector<Found> found;
    std::size_t start = 0;
    while (start <= subject.size()) {
      int rc = MatchFrom(code.get(), subject, broken, start, data.get());
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) return std::nullopt;
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
      Found match;
      match.start = ovector[0];
      // \K inside a lookahead can report an end before the start.
      match.end = std::max(ovector[0], ovector[1]);
      for (std::uint32_t group = 1; group <= groupCount; ++group) {
        PCRE2_SIZE from = ovector[2 * group];
        PCRE2_SIZE to = ovector[2 * group + 1];
        if (from == PCRE2_UNSET || to < from) {
          match.groups.emplace_back();
        } else {
          match.groups.emplace_back(subject.substr(from, to - from));
        }
      }
      found.push_back(std::move(match));
      if (!global_) break;
      const Found& last = found.back();
      // After an empty match the search moves on by one character, as the component does.
      std::size_t next =
          last.end == last.start ? last.end + CharacterWidth(subject, last.end) : last.end;
      start = std::max(next, start + 1);
    }
    return found;
  }

  bool Execute(const Variant& subjectArgument, Variant& result) const {
    auto subject = TextArgument(subjectArgument);
    if (!subject) return false;
    auto found = FindAll(*subject);
    if (!found) return false;
    std::vector<ObjectRef> matches;
    matches.reserve(found->size());
    for (Found& match : *found) {
      matches.push_back(
          std::make_shared<Match>(subject->substr(match.start, match.end - match.start),
                                  match.start, std::move(match.groups)));
    }
    result = ObjectRef(std::make_shared<MatchCollection>(std::move(matches)));
    return true;
  }

  // The replacement with $1 to $9 (a group), $& (the match) and $$ (a dollar sign) put in;
  // any other dollar sign stays as it is.
  static void Expand(const std::u16string& replacement, const std::u16string& subject,
                     const Found& match, std::u16string& out) {
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      char16_t unit = replacement[i];
      char16_t next = i + 1 < replacement.size() ? replacement[i + 1] : u'\0';
      if (unit != u'$' || next == u'\0') {
        out.push_back(unit);
      } else if (next == u'$') {
        out.push_back(u'$');
        ++i;
      } else if (next == u'&') {
        out.append(subject, match.start, match.end - match.start);
        ++i;
      } else if (next >= u'1' && next <= u'9' &&
                 static_cast<std::size_t>(next - u'0') <= match.groups.size()) {
        const auto& group = match.groups[next - u'1'];
        if (group) out.append(*group);
        ++i;
      } else {
        out.push_back(unit);
      }
    }
  }

  bool Replace(const Variant& subjectArgument, const Variant& replacementArgument,
               Variant& result) const {
    auto subject = TextArgument(subjectArgument);
    auto replacement = TextArgument(replacementArgument);
    if (!subject || !replacement) return false;
    auto found = FindAll(*subject);
    if (!found) return false;
    std::u16string out;
    std::size_t copied = 0;
    for (const Found& match : *found) {
      if (match.start > copied) out.append(*subject, copied, match.start - copied);
      Expand(*replacement, *subject, match, out);
      copied = std::max(copied, match.end);
    }
    out.append(*subject, copied);
    result = std::move(out);
    return true;
  }

  std::u16string pattern_;
  bool ignoreCase_ = false;
  bool global_ = false;
  bool multiline_ = false;
};

}  // namespace

ObjectRef CreateRegExpObject() { return std::make_shared<RegExp>(); }

}  // namespace com
