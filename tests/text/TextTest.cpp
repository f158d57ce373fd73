/*
 * Tests the byte-string text helpers, whose positions are 1-based with -1 for no match. The search
 * follows a double-byte rule: a lead byte and the byte after it form one character, and a marker
 * never matches starting on that second byte. The same rule decides splitting, trimming,
 * replacement and case folding, and folding touches only ASCII letters outside characters.
 * Parameterized cases cover FindText, and plain tests cover the other helpers.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace text {
namespace {

struct FindCase {
  const char* name;
  std::string text;
  std::string marker;
  int start;
  bool ignoreCase;
  int expected;
};

// gtest prints a parameter with this, so a failing case shows its name.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsByTheCharacterRule) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindText(c.text, c.marker, c.start, c.ignoreCase), c.expected) << c.name;
}

// In "\xB0\x41\x41" the first A is the second byte of a character, so A is found at 3. Starting at
// 2, the walk treats that byte as a character of its own and finds it at 2. A start of 0 or below
// reads as 1. An empty marker is found at 1 while the start is inside a non-empty text. A lone
// lead byte at the end is never matched and ends the search. When ignoring case, "[" and "{" stay
// distinct.
INSTANTIATE_TEST_SUITE_P(
    Search, FindTextTest,
    ::testing::Values(
        FindCase{"first match", "xAB:abc#ABy", "AB:", 1, false, 2},
        FindCase{"from a later start", "abcabc", "abc", 2, false, 4},
        FindCase{"start 0 reads as 1", "abcabc", "abc", 0, false, 1},
        FindCase{"negative start reads as 1", "abcabc", "abc", -7, false, 1},
        FindCase{"start on the last byte", "abc", "c", 3, false, 3},
        FindCase{"start past the last byte", "abc", "c", 4, false, -1},
        FindCase{"missing", "abc", "d", 1, false, -1},
        FindCase{"marker longer than the rest", "abc", "bcd", 1, false, -1},
        FindCase{"empty text", "", "a", 1, false, -1},
        FindCase{"empty marker is found at 1", "abc", "", 1, false, 1},
        FindCase{"empty marker from a later start is still 1", "abc", "", 3, false, 1},
        FindCase{"empty marker past the end", "abc", "", 4, false, -1},
        FindCase{"empty marker in an empty text", "", "", 1, false, -1},
        FindCase{"after a double-byte character", "中文abc", "abc", 1, false, 5},
        FindCase{"double-byte marker", "ab中文", "文", 1, false, 5},
        FindCase{"no match on a second byte", "\x81\x40x@x", "@x", 1, false, 4},
        FindCase{"second byte equal to the whole marker", "\xB0\x41", "A", 1, false, -1},
        FindCase{"after the character", "\xB0\x41\x41", "A", 1, false, 3},
        FindCase{"the walk begins at the start byte", "\xB0\x41", "A", 2, false, 2},
        FindCase{"a lone lead byte at the end ends the search", "ab\xB0", "z", 1, false, -1},
        FindCase{"a lone lead byte is never matched", "a\xB0", "\xB0", 1, false, -1},
        FindCase{"a match before the lone lead byte", "ab\xB0", "b", 1, false, 2},
        FindCase{"case differs", "xABc", "abC", 1, false, -1},
        FindCase{"ignoring case", "xABc", "abC", 1, true, 2},
        FindCase{"ignoring case folds only letters", "a{", "A[", 1, true, -1},
        FindCase{"ignoring case leaves second bytes exact", "\xB0\x61", "\xB0\x41", 1, true, -1},
        FindCase{"ignoring case with a double-byte character", "x中Ab", "中aB", 1, true, 2}));

TEST(SplitTextTest, PiecesFollowTheSeparatorRules) {
  using Pieces = std::vector<Text>;
  // A single trailing separator adds no empty last piece, so "a," gives one piece, yet ",," gives
  // two empty pieces and an empty text gives none.
  EXPECT_EQ(SplitText("a,b,,c", ","), (Pieces{"a", "b", "", "c"}));
  EXPECT_EQ(SplitText(",a", ","), (Pieces{"", "a"}));
  EXPECT_EQ(SplitText("a,", ","), (Pieces{"a"}));
  EXPECT_EQ(SplitText(",,", ","), (Pieces{"", ""}));
  EXPECT_EQ(SplitText("", ","), Pieces{});
  EXPECT_EQ(SplitText("abc", ","), (Pieces{"abc"}));
  EXPECT_EQ(SplitText("a\r\nb\r\n", "\r\n"), (Pieces{"a", "b"}));
  EXPECT_EQ(SplitText("中，文，", "，"), (Pieces{"中", "文"}));
  // The separator byte after a lead byte belongs to the character.
  EXPECT_EQ(SplitText("\xB0,a,b", ","), (Pieces{"\xB0,a", "b"}));
}

// Only spaces and the full-width blank are trimmed; tabs and line breaks stay.
TEST(TrimTextTest, RemovesOnlyBlanksAndFullWidthBlanks) {
  EXPECT_EQ(TrimText("  a b  "), "a b");
  EXPECT_EQ(TrimText("　a　 "), "a");
  EXPECT_EQ(TrimText("\ta\r\n"), "\ta\r\n");
  EXPECT_EQ(TrimText("   "), "");
  EXPECT_EQ(TrimText(""), "");
  EXPECT_EQ(TrimText(" 中文 "), "中文");
  // A1 A1 that is not a whole character stays.
  EXPECT_EQ(TrimText("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

TEST(TextEqualsTest, ComparesBytesExactly) {
  EXPECT_TRUE(TextEquals("", std::string_view()));
  EXPECT_TRUE(TextEquals("中a", "中a"));
  EXPECT_FALSE(TextEquals("a", "A"));
  EXPECT_FALSE(TextEquals("a", "a "));
}

TEST(UpperTextTest, ChangesOnlyAToZ) {
  EXPECT_EQ(UpperText("abcXYZ019{}"), "ABCXYZ019{}");
  EXPECT_EQ(UpperText("中文ab"), "中文AB");
  // The 0x61 after the lead byte belongs to the character, so it stays lowercase.
  EXPECT_EQ(UpperText("a\xB0\x61z"), "A\xB0\x61Z");
}

TEST(ReplaceAllTest, ReplacesLeftToRightWithoutOverlap) {
  // Matches are taken left to right without overlap, and the replacement is not searched again. So
  // "aaa" gives "ba", and "+-" does not yield a new "-".
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "+-"), "a+-b+-c");
  EXPECT_EQ(ReplaceAll("aAa", "a", "x"), "xAx");
  EXPECT_EQ(ReplaceAll("aAa", "a", "x", true), "xxx");
  // An empty search text changes nothing rather than matching everywhere.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("abc", "b", ""), "ac");
  EXPECT_EQ(ReplaceAll("", "b", "x"), "");
  // The first A is the second byte of a character, so only the last one is replaced.
  EXPECT_EQ(ReplaceAll("\xB0\x41\x41", "A", "b"),
            "\xB0\x41"
            "b");
  EXPECT_EQ(ReplaceAll("中文中", "中", "x"), "x文x");
}

TEST(TextPartsTest, LeftMiddleRightAndRangeReplacement) {
  EXPECT_EQ(LeftText("abcdef", 2), "ab");
  EXPECT_EQ(LeftText("abc", 10), "abc");
  EXPECT_EQ(LeftText("abc", 0), "");
  EXPECT_EQ(LeftText("abc", -1), "");
  // MidText takes a 1-based start and a length, reads 0 as 1, and clips at the end.
  EXPECT_EQ(MidText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidText("abcdef", 5, 10), "ef");
  EXPECT_EQ(MidText("abcdef", 7, 1), "");
  EXPECT_EQ(MidText("abcdef", 0, 2), "ab");
  EXPECT_EQ(MidText("abcdef", 2, 0), "");
  EXPECT_EQ(RightText("abcdef", 2), "ef");
  EXPECT_EQ(RightText("abc", 10), "abc");
  EXPECT_EQ(RightText("abc", 0), "");
  // Replaces length bytes from a 1-based start: 5 bytes from 1 are "https". Length is clipped, a
  // start one past the end appends, and a length of 0 inserts.
  EXPECT_EQ(ReplaceRange("https://host/x", 1, 5, "http"), "http://host/x");
  EXPECT_EQ(ReplaceRange("abc", 3, 10, "XY"), "abXY");
  EXPECT_EQ(ReplaceRange("abc", 4, 1, "d"), "abcd");
  EXPECT_EQ(ReplaceRange("abc", 2, 0, "-"), "a-bc");
}

TEST(JoinAndBytesTest, JoinsAndConverts) {
  EXPECT_EQ(JoinTexts({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(JoinTexts({"a", "b"}), "ab");
  EXPECT_EQ(JoinTexts({}, ","), "");
  // BytesToText stops at the first zero byte.
  EXPECT_EQ(BytesToText(Bytes{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(BytesToText(Bytes{'a', 'b'}), "ab");
  EXPECT_EQ(BytesToText(Bytes{}), "");
  // Texts are kept as their stored bytes, with no conversion.
  EXPECT_EQ(TextToBytes("中a"), (Bytes{0xD6, 0xD0, 'a'}));
}

}  // namespace
}  // namespace text
