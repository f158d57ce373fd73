// "VBScript.RegExp" patterns written in PCRE2's syntax: only the component's own ".", "^",
// "$" and "\v", and escaped surrogate pairs, change; everything PCRE2 reads otherwise
// (escapes, classes, quoted runs, comments) passes as it is.

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/RegExpPattern.h"

namespace com {
namespace {

TEST(RegExpPattern, TranslatesTheComponentsSyntax) {
  const std::u16string dot = u"[^\\n\\r\\u2028\\u2029]";
  const std::u16string start = u"(?:(?<![^\\n\\r\\u2028\\u2029])(?!(?<=\\r)\\n))";
  const std::u16string end = u"(?:(?![^\\n\\r\\u2028\\u2029])(?!(?<=\\r)\\n))";
  const struct {
    std::u16string pattern;
    bool multiline;
    std::u16string expected;
  } cases[] = {
      {u"", false, u""},
      {u"a.b", false, u"a" + dot + u"b"},
      {u"\\.[.][^.]", false, u"\\.[.][^.]"},
      {u"^a$", false, u"^a$"},
      {u"^a$", true, start + u"a" + end},
      {u"[$^]\\^\\$", true, u"[$^]\\^\\$"},
      // "]" right after "[" or "[^" closes an empty class.
      {u"[].", false, u"[]" + dot},
      {u"[^].", false, u"[^]" + dot},
      // A POSIX item does not end its class; a "[" that starts none is a plain member.
      {u"[[:digit:].].", false, u"[[:digit:].]" + dot},
      {u"[[:x].", false, u"[[:x]" + dot},
      {u"[[.a.]^].^", true, u"[[.a.]^]" + dot + start},
      {u"\\v[\\v][^\\v]", false, u"\\x0B[\\x0B][^\\x0B]"},
      {u"\\\\v", false, u"\\\\v"},
      {u"\\uD83D\\uDE00", false, u"\U0001F600"},
      {u"[\\uD83D\\uDE00]", false, u"[\U0001F600]"},
      {u"\\uD83D\\u0041", false, u"\\uD83D\\u0041"},
      {u"\\uDE00\\uD83D", false, u"\\uDE00\\uD83D"},
      {u"\\uD83D\\uDE0", false, u"\\uD83D\\uDE0"},
      {u"\\Q.^$\\E.", true, u"\\Q.^$\\E" + dot},
      {u"\\Q.", false, u"\\Q."},
      {u"(?#.^)^", true, u"(?#.^)" + start},
      {u"(?#.", false, u"(?#."},
      {u"\\p{^L}\\P{^L}^", true, u"\\p{^L}\\P{^L}" + start},
      {u"\\p^", true, u"\\p" + start},
      {u"\\c..", false, u"\\c." + dot},
      {u"\\d.\\", false, u"\\d" + dot + u"\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PcrePattern(c.pattern, c.multiline), c.expected)
        << "pattern " << ::testing::PrintToString(c.pattern) << (c.multiline ? ", multi-line" : "");
  }
}

}  // namespace
}  // namespace com
