/*
 * Tests three text list helpers. SplitCharacters cuts bytes into one- or two-byte characters.
 * FindInTextArray gives the 1-based position of an exact match, or -1. DedupeSeparatedText keeps
 * the first of each repeated item, splitting either into characters or at a separator.
 */
#include <gtest/gtest.h>

#include "web/TextList.h"

namespace web {
namespace {

TEST(SplitCharacters, CutsBytesIntoCharacters) {
  const struct {
    text::Text text;
    TextArray pieces;
  } cases[] = {
      // A lead byte at the very end stands alone, and so does a CR without LF.
      {"a\xD6\xD0\r\nb\r\xD6", {"a", "\xD6\xD0", "\r\n", "b", "\r", "\xD6"}},
      {"\x80"
       "a\x81",
       {"\x80", "a", "\x81"}},  // 0x80 is a one-byte character
      {"\xFF\x30\xFF", {"\xFF\x30", "\xFF"}},
      {text::Text("\x81\0z", 3), {text::Text("\x81\0", 2), "z"}},
      {"\n\r", {"\n", "\r"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The stale element shows the array is replaced, not appended to. The return value is the new
    // element count.
    TextArray pieces = {"left over"};
    EXPECT_EQ(SplitCharacters(c.text, pieces), static_cast<int>(c.pieces.size())) << c.text;
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(FindInTextArray, PositionOfFirstEqualElement) {
  const TextArray array = {"a", "", "b", "", "a"};
  EXPECT_EQ(FindInTextArray(array, "a"), 1);
  EXPECT_EQ(FindInTextArray(array, ""), 2);
  EXPECT_EQ(FindInTextArray(array, "b"), 3);
  // Comparison is exact, so "A" is not "a".
  EXPECT_EQ(FindInTextArray(array, "A"), -1);
  EXPECT_EQ(FindInTextArray({}, ""), -1);
}

TEST(DedupeSeparatedText, KeepsFirstOccurrenceOfEachItem) {
  const struct {
    text::Text text, separator;
    bool bySeparator;
    text::Text expected;
  } cases[] = {
      {"aab", "-", false, "a-b"},
      {"\xD6\xD0\xD6\xD0x", "", false, "\xD6\xD0x"},
      {"a; b; a; c; b", "; ", true, "a; b; c"},
      {"a; ; ; b", "; ", true, "a; ; b"},  // an empty item survives once
      {"a; b; ", "; ", true, "a; b"},
      {"", "; ", true, ""},
      {"", "-", false, ""},
      {"a; b; a", "", true, "a; b; a"},  // no separator: the text is one item
      {"\xD6; a; \xD6; a", "; ", true, "\xD6; a"},
      {"a\xD6\xD0"
       "b\xD6\xD0"
       "a\xD6\xD0",
       "\xD6\xD0", true,
       "a\xD6\xD0"
       "b"},
      {"abca", "; ", false, "a; b; c"},
      {"\r\n\r\n\r", "|", false, "\r\n|\r"},
      {"a; ; ", "; ", true, "a; "},
      {"; ; a", "; ", true, "; a"},
      {"A; a; A ; a", "; ", true, "A; a; A "},
      {"x--x----x", "--", true, "x--"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DedupeSeparatedText(c.text, c.separator, c.bySeparator), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace web
