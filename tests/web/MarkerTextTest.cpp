/*
 * Tests TextBeforeMarker and TextAfterMarker. Each looks for a marker in a text and returns the
 * bytes before or after it. When the marker is not found, each returns an empty text. Grids over
 * "k=v=w" fix how the signed start argument picks the searched part. Other cases cover empty
 * markers, ASCII case folding, double-byte characters and a header line.
 */
#include <gtest/gtest.h>

#include <climits>

#include "web/MarkerText.h"

namespace web {
namespace {

struct MarkerCase {
  int start;
  text::Text expected;
};

// The grid implies a forward search from the 1-based byte start, with 0 acting as 1. For example,
// start 3 begins at the v and reaches the second "=", giving "k=v". A negative start searches back
// through the first L + start bytes. For example, -2 keeps "k=v", so the first "=" is taken.
TEST(TextBeforeMarker, StartPositionGridOverKVW) {
  const MarkerCase cases[] = {
      {0, "k"},    {1, "k"},  {2, "k"},  {3, "k=v"}, {4, "k=v"}, {5, ""},       {6, ""},
      {-1, "k=v"}, {-2, "k"}, {-3, "k"}, {-4, ""},   {-5, ""},   {INT_MAX, ""}, {INT_MIN, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBeforeMarker("k=v=w", "=", c.start), c.expected) << "start " << c.start;
  }
}

// Here the sign works the other way. Start 2 searches back through the first L - 2 bytes, "k=v",
// giving "v=w". Start -3 searches forward from byte 3 and finds the second "=".
TEST(TextAfterMarker, StartPositionGridOverKVW) {
  const MarkerCase cases[] = {
      {0, "w"},  {1, "w"}, {2, "v=w"},  {3, "v=w"},    {4, ""},
      {5, ""},   {6, ""},  {-1, "v=w"}, {-2, "v=w"},   {-3, "w"},
      {-4, "w"}, {-5, ""}, {-6, ""},    {INT_MAX, ""}, {INT_MIN, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextAfterMarker("k=v=w", "=", c.start), c.expected) << "start " << c.start;
  }
}

TEST(MarkerText, EmptyMarkerIsFoundAtTheFirstByteOfANonEmptyPart) {
  EXPECT_EQ(TextBeforeMarker("abc", ""), "");
  EXPECT_EQ(TextAfterMarker("abc", ""), "abc");
  EXPECT_EQ(TextAfterMarker("abc", "", -2), "abc");
  EXPECT_EQ(TextAfterMarker("abc", "", 3), "");  // nothing left to search
  EXPECT_EQ(TextBeforeMarker("", ""), "");
  EXPECT_EQ(TextAfterMarker("", ""), "");
}

TEST(MarkerText, MarkerMustLieWhollyInsideTheSearchedPart) {
  // The first L - 1 bytes of "ab==" hold "=" once at 3 but "==" not at all.
  EXPECT_EQ(TextAfterMarker("ab==", "==", 1), "");
  EXPECT_EQ(TextAfterMarker("ab==", "=", 1), "=");
  EXPECT_EQ(TextBeforeMarker("ab==", "==", -2), "");
}

TEST(MarkerText, IgnoreCaseAppliesToAsciiLetters) {
  EXPECT_EQ(TextBeforeMarker("aXb", "x"), "");
  EXPECT_EQ(TextBeforeMarker("aXb", "x", 0, true), "a");
  EXPECT_EQ(TextAfterMarker("aXbxc", "X", 0, true), "c");
}

TEST(MarkerText, NeverMatchesOnTheSecondByteOfACharacter) {
  // D6 61 is one double-byte character: its second byte is no "a".
  const text::Text text =
      "a\xD6"
      "ab";
  EXPECT_EQ(TextAfterMarker(text, "a"),
            "\xD6"
            "ab");
  EXPECT_EQ(TextBeforeMarker(text, "b"),
            "a\xD6"
            "a");
  EXPECT_EQ(TextBeforeMarker("\xD6"
                             "a",
                             "a"),
            "");
}

TEST(MarkerText, ResponseHeaderNameBeforeColonBlank) {
  EXPECT_EQ(TextBeforeMarker("Set-Cookie: a=1; b: 2", ": "), "Set-Cookie");
  EXPECT_EQ(TextBeforeMarker("HTTP/1.1 200 OK", ": "), "");
}

}  // namespace
}  // namespace web
