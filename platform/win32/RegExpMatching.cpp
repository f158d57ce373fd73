// "VBScript.RegExp" searches: the pattern compiled by PCRE2, every match found from left to
// right, and replacements put in.

#define PCRE2_CODE_UNIT_WIDTH 16
#include "platform/win32/RegExpMatching.h"

#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/win32/RegExpPattern.h"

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

// The units one step takes from `at`: a surrogate pair is one character.
std::size_t CharacterWidth(const std::u16string& text, std::size_t at) {
  bool pair = at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
  return pair ? 2 : 1;
}

Code Compile(const RegExpProperties& properties) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
      pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  std::u16string pattern = PcrePattern(properties.pattern, properties.multiline);
  int error = 0;
  PCRE2_SIZE offset = 0;
  return Code(pcre2_compile(Units(pattern), pattern.size(), PcreOptions(properties.ignoreCase),
                            &error, &offset, context.get()));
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
int MatchFrom(const pcre2_code* code, const std::u16string& subject,
              const std::vector<std::size_t>& broken, std::size_t start, pcre2_match_data* data) {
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

// The replacement for one match, put on the end of `out`.
void Expand(const std::u16string& replacement, const std::u16string& subject, const Found& match,
            std::u16string& out) {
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

}  // namespace

std::optional<std::vector<Found>> FindAll(const RegExpProperties& properties,
                                          const std::u16string& subject) {
  Code code = Compile(properties);
  if (!code) return std::nullopt;
  MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return std::nullopt;
  std::uint32_t groupCount = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount);

  std::vector<std::size_t> broken;
  for (std::size_t at = 0; at < subject.size();) {
    const std::size_t width = CharacterWidth(subject, at);
    if (width == 1 && (IsHighSurrogate(subject[at]) || IsLowSurrogate(subject[at]))) {
      broken.push_back(at);
    }
    at += width;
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
    if (!properties.global) break;
    const Found& last = found.back();
    // After an empty match the search moves on by one character, as the component does.
    std::size_t next =
        last.end == last.start ? last.end + CharacterWidth(subject, last.end) : last.end;
    start = std::max(next, start + 1);
  }
  return found;
}

std::u16string ReplaceAll(const std::u16string& subject, const std::vector<Found>& found,
                          const std::u16string& replacement) {
  std::u16string out;
  std::size_t copied = 0;
  for (const Found& match : found) {
    if (match.start > copied) out.append(subject, copied, match.start - copied);
    Expand(replacement, subject, match, out);
    copied = std::max(copied, match.end);
  }
  out.append(subject, copied);
  return out;
}

}  // namespace com
