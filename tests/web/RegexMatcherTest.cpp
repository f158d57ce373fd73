/*
 * Tests RegexMatcher, which runs a pattern over a subject through a COM regular-expression object
 * and keeps the results of the last Execute. Those results feed match counts, match and group
 * texts with positions, the pattern and replacements. Match and group numbers are 1-based, and
 * out-of-range numbers read empty. The last two tests run on their own thread to watch COM being
 * initialised and released.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/Com.h"
#include "web/RegexMatcher.h"

namespace web {
namespace {

struct CountCase {
  const char* name;
  text::Text pattern, subject;
  bool caseSensitive, multiLine, global, quoteReplacement;
  int count;
};

// Each row gives the four options in the order Execute takes them. The quote option swaps "#引号" in
// the pattern for a double quote.
TEST(RegexMatcher, OptionsDecideTheMatches) {
  const CountCase cases[] = {
      {"no match", "z", "abc", false, true, true, false, 0},
      {"case ignored by default", "ABC", "abc", false, true, true, false, 1},
      {"case-sensitive", "ABC", "abc", true, true, true, false, 0},
      {"global by default", "a", "aaa", false, true, true, false, 3},
      {"not global", "a", "aaa", false, true, false, false, 1},
      {"multi-line ^ by default", "^b", "a\nb\nb", false, true, true, false, 2},
      {"single-line ^", "^b", "a\nb", false, false, true, false, 0},
      {"quote replaced", "a#引号b", "a\"b", false, true, true, true, 1},
      {"quote kept", "a#引号b", "a\"b", false, true, true, false, 0},
      {"quote kept, literal", "a#引号b", "a#引号b", false, true, true, false, 1},
      {"dot stops at line feed", "a.b", "a\nb", false, true, true, false, 0},
      {"dot stops at carriage return", "a.b", "a\rb", false, true, true, false, 0},
      {"full-width letters fold", "ａＢ", "Ａｂ", false, true, true, false, 1},
      {"Greek letters fold", "α", "Α", false, true, true, false, 1},
      {"$ before CR LF", "a$", "a\r\nb\r\na", false, true, true, false, 2},
      {"\\v is the vertical tab", "\\v", "\n\v", false, true, true, false, 1},
      {"double-byte text", "中.", "x中文", false, true, true, false, 1},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    EXPECT_TRUE(matcher.Execute(c.pattern, c.subject, c.caseSensitive, c.multiLine, c.global,
                                c.quoteReplacement))
        << c.name;
    EXPECT_EQ(matcher.MatchCount(), c.count) << c.name;
  }
}

TEST(RegexMatcher, NoMatchAnswersTrueWithNothingToRead) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("z", "abc"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.SubmatchCount(), 0);
  EXPECT_EQ(matcher.MatchText(1), "");
  EXPECT_EQ(matcher.SubmatchText(1, 1), "");
}

TEST(RegexMatcher, PatternThatDoesNotCompileAnswersFalse) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("a", "a"));
  // The failed compile drops the results of the earlier match, yet Pattern still reports the new
  // text.
  EXPECT_FALSE(matcher.Execute("(ab", "ab"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.MatchText(1), "");
  EXPECT_EQ(matcher.Pattern(), "(ab");
}

TEST(RegexMatcher, MatchNumbersOutOfRangeReadEmpty) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("(a)", "aaa"));
  EXPECT_EQ(matcher.MatchText(0), "");
  EXPECT_EQ(matcher.MatchText(4), "");
  EXPECT_EQ(matcher.MatchText(INT32_MIN), "");
  EXPECT_EQ(matcher.SubmatchText(1, 0), "");
  EXPECT_EQ(matcher.SubmatchText(1, 2), "");
  EXPECT_EQ(matcher.MatchText(3), "a");
  EXPECT_EQ(matcher.SubmatchText(3, 1), "a");
}

TEST(RegexMatcher, PositionSearchesTheSubjectFromFirstIndex) {
  const struct {
    text::Text pattern, subject;
    int match, position;
  } cases[] = {
      {"b", "xab", 1, 2},
      {"a", "xaa", 2, 1},  // FirstIndex 2, but the search from byte 2 finds the first a
      {"a", "a", 1, 0},
      {"a", "中a", 1, 2},
      {"a", "中中a", 1, -2},  // the search starts on a second byte and misses
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(c.pattern, c.subject));
    // Starting at 99 shows that MatchText writes the position.
    int position = 99;
    EXPECT_EQ(matcher.MatchText(c.match, &position), c.pattern);
    EXPECT_EQ(position, c.position) << c.subject << " match " << c.match;
  }
}

TEST(RegexMatcher, PositionIgnoresCaseOnlyWhenTheObjectDoes) {
  RegexMatcher matcher;
  int position = 0;
  ASSERT_TRUE(matcher.Execute("b", "xBb"));
  EXPECT_EQ(matcher.MatchText(2, &position), "b");
  EXPECT_EQ(position, 1);  // the search from byte 2 takes the B as well
  // With case sensitivity on, the search skips the B and reports the b at 2.
  ASSERT_TRUE(matcher.Execute("b", "xBb", true));
  EXPECT_EQ(matcher.MatchText(1, &position), "b");
  EXPECT_EQ(position, 2);
}

TEST(RegexMatcher, GroupsOfTheCharsetDeclaration) {
  // The lazy .+? stops at the first "charset=" after "<meta", and ignored case lets "<META" match.
  // Group 1 takes the name up to the first byte outside [-\w].
  const text::Text pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
  const struct {
    text::Text page, charset;
  } cases[] = {
      {"<html><META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", "UTF-8"},
      {"<head>\r\n<meta charset=\"big5\" />", "big5"},
      {"<meta\ncharset=gbk>", ""},  // "." does not cross the line feed
      {"<p>charset=utf-8</p>", ""},
  };
  for (const auto& c : cases) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.Execute(pattern, c.page)) << c.page;
    EXPECT_EQ(matcher.SubmatchText(1, 1), c.charset) << c.page;
  }
}

TEST(RegexMatcher, GroupThatTookNoPartReadsEmpty) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Execute("(a)|(b)", "xb"));
  // SubmatchCount counts the pattern's groups, including one that took no part.
  EXPECT_EQ(matcher.SubmatchCount(), 2);
  EXPECT_EQ(matcher.SubmatchText(1, 1), "");
  int position = 0;
  EXPECT_EQ(matcher.SubmatchText(1, 2, &position), "b");
  EXPECT_EQ(position, 1);
}

TEST(RegexMatcher, PatternReadsBackAsWritten) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.Pattern(), "");
  // With quote replacement the stored pattern holds the quote; without it, "#引号" stays as written.
  ASSERT_TRUE(matcher.Execute("x#引号中", "x\"中", false, true, true, true));
  EXPECT_EQ(matcher.Pattern(), "x\"中");
  EXPECT_EQ(matcher.MatchText(1), "x\"中");
  ASSERT_TRUE(matcher.Execute("x#引号", "x"));
  EXPECT_EQ(matcher.Pattern(), "x#引号");
}

TEST(RegexMatcher, ReplaceUsesTheLastExecute) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.Replace("x"), "");
  ASSERT_TRUE(matcher.Execute("(\\w)(\\d)", "a1 中 b2"));
  // $2 and $1 swap the groups, and $& is the whole match. $$ gives one dollar, and $3 names no
  // group, so it stays literal. So "a1" becomes "1a[a1]$$3", and "中", having no \w\d match, is
  // kept.
  EXPECT_EQ(matcher.Replace("$2$1[$&]$$$3"), "1a[a1]$$3 中 2b[b2]$$3");
  ASSERT_TRUE(matcher.Execute("o", "foo", false, true, false));
  // Without the global flag only the first o is replaced.
  EXPECT_EQ(matcher.Replace("0"), "f0o");
}

TEST(RegexMatcher, CopySharesTheResultsAndPairsItsOwnCom) {
  // A new thread starts without COM, so its state afterwards shows whether every initialisation
  // was released.
  std::thread([] {
    {
      RegexMatcher matcher;
      ASSERT_TRUE(matcher.Execute("a", "aa"));
      RegexMatcher copy(matcher);
      // The copy keeps reading the shared results after the original has torn down.
      matcher.Teardown();
      EXPECT_EQ(copy.MatchCount(), 2);
      EXPECT_EQ(copy.MatchText(2), "a");
    }
    // Every initialisation was paired: objects can no longer be made on this thread.
    EXPECT_EQ(com::CreateObject("VBScript.RegExp"), nullptr);
  }).join();
}

TEST(RegexMatcher, InitialisesComForItsLife) {
  std::thread([] {
    // Before any matcher exists, the thread has no COM and the object cannot be made.
    EXPECT_EQ(com::CreateObject("VBScript.RegExp"), nullptr);
    RegexMatcher matcher;
    EXPECT_TRUE(matcher.Execute("a", "a"));
    matcher.Teardown();
    // After Teardown the matcher can no longer compile a pattern.
    EXPECT_FALSE(matcher.Execute("a", "a"));
  }).join();
}

}  // namespace
}  // namespace web
