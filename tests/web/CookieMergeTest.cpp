/*
 * Tests MergeCookies. Received items come first, followed by each sent item whose name no received
 * item has. Items ending in "=deleted" are then dropped, along with exact repeats, and the result
 * is also written back into the sent argument. A table, texts where the text rules meet, and 20000
 * random pairs checked against a step-by-step reference pin this down. CookieName and
 * CookieListHasName are tested too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "web/CookieMerge.h"

namespace web {
namespace {

// "a=1; b=2; c=3" with "b=9; c=deleted; d=4" first gives b=9, c=deleted, d=4, then a=1, since b
// and c are named already. Dropping c=deleted leaves "b=9; d=4; a=1".
TEST(MergeCookies, MergeTable) {
  const struct {
    text::Text sent, received, merged;
  } cases[] = {
      {"a=1; b=2; c=3", "b=9; c=deleted; d=4", "b=9; d=4; a=1"},
      {"a=1; a=2", "", "a=1"},
      {"a=1", "x=1; x=1", "x=1; a=1"},
      {"a=1;", "b=2;", "b=2; a=1"},
      {"a=1", "a=deleted", ""},  // deleted by the server: gone from both sides
      {"a=1", "A=2", "A=2; a=1"},
      {"a=1;b=2", "a=5", "a=5"},  // one item named a
      {"", "", ""},
      {"a=1 ; b=2", "", "a=1 ; b=2"},
      {"a=1; ; b=2", "", "a=1; ; b=2"},
      {"a=1", "x=y=deleted", "a=1"},
      {"  a=1  ",
       "\xA1\xA1"
       "b=2",
       "b=2; a=1"},
      {"", "b=2; a=1", "b=2; a=1"},
      {" b = 7", "b=2", "b=2"},
  };
  // Only "; " splits, so "a=1;b=2" is one item named a, and a=5 replaces it.
  for (const auto& c : cases) {
    text::Text sent = c.sent;
    text::Text received = c.received;
    EXPECT_EQ(MergeCookies(sent, received), c.merged) << c.sent << " | " << c.received;
    EXPECT_EQ(sent, c.merged) << "sent argument holds the merged text";
  }
}

// Texts where splitting, the double-byte rule, trimming and the deletion test meet; the merge
// gives these results byte for byte, whatever way it finds names and repeats.
TEST(MergeCookies, TrickyTextsMergeByteForByte) {
  // In "x\xD6; a=1" the lead byte takes the ";", so the whole text is a single item.
  const struct {
    text::Text sent, received, merged;
  } cases[] = {
      // A lead byte takes the ";" after it, so "; " there separates nothing.
      {"x\xD6; a=1", "b=2", "b=2; x\xD6; a=1"},
      {"z=1", "p=k\xD6; z=1", "p=k\xD6; z=1; z=1"},
      {"s=\xD6\xD0; s=\xD6\xD0", "t=\xD6; u=1", "t=\xD6; u=1; s=\xD6\xD0"},
      {"a=1", "a=1", "a=1"},
      {"b=1; a=deleted; c=deleted", "a=2", "a=2; b=1"},
      {"a=5", "a=deleted; a=1", "a=1"},
      {"; b=2", "; ; a=1", "; a=1; b=2"},
      {"a=1; ", " ; ", "; a=1"},
      {" a =1; a=2", "", "a =1"},
      {"\xA1\xA1"
       "a=1; a=2",
       "b=1\xA1\xA1", "b=1; a=1"},
      {"A=1; a=1", "", "A=1; a=1"},
      {"=deleted; deleted; =1", "=2", "=2; deleted"},
      {"a=1;b=2; a=1;b=2", "", "a=1;b=2"},
      {"a=1 ; a=1", "", "a=1 "},
      {"b=2; a=1; b=3", "c=1; b=2; c=1; a=1", "c=1; b=2; a=1"},
      {";", ";", ""},
      {"; ", "; ", ""},
  };
  for (const auto& c : cases) {
    text::Text sent = c.sent;
    text::Text received = c.received;
    EXPECT_EQ(MergeCookies(sent, received), c.merged) << c.sent << " | " << c.received;
  }
}

// The merge as its steps read, one list search per item: the measure for the merge on texts
// made of pieces that collide often.
text::Text MergeStepByStep(text::Text sent, text::Text received) {
  // Adding a blank after a final ";" turns it into a separator, and a trailing separator adds no
  // empty item.
  auto tidy = [](const text::Text& text) {
    text::Text out = text::TrimText(text);
    if (!out.empty() && out.back() == ';') out += ' ';
    return out;
  };
  TextArray merged = text::SplitText(tidy(received), "; ");
  for (const text::Text& item : text::SplitText(tidy(sent), "; ")) {
    bool named = false;
    // Names compare exactly, so A and a are different cookies.
    for (const text::Text& other : merged) named = named || CookieName(other) == CookieName(item);
    if (!named) merged.push_back(item);
  }
  TextArray kept;
  for (const text::Text& item : merged) {
    // RightText takes the last 8 bytes, the length of "=deleted".
    if (text::RightText(item, 8) != "=deleted") kept.push_back(item);
  }
  TextArray unique;
  // After joining, a lead byte at the end of one item can take the "; " that joins it to the next.
  // Repeats are therefore compared on the pieces as regrouped by a fresh split.
  for (const text::Text& item : text::SplitText(text::JoinTexts(kept, "; "), "; ")) {
    if (std::find(unique.begin(), unique.end(), item) == unique.end()) unique.push_back(item);
  }
  return text::JoinTexts(unique, "; ");
}

TEST(MergeCookies, AgreesWithTheStepsOnMixedTexts) {
  // Pieces mix lead bytes, full-width blanks, separators and "deleted" so that splitting, trimming
  // and deletion collide often.
  const char* pieces[] = {"a", "A", "b", "=", "1", " ", "; ", ";", "deleted", "\xD6", "\xA1\xA1"};
  // A fixed seed makes the texts repeat between runs on the same standard library.
  std::mt19937 random(12);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  auto text = [&] {
    text::Text out;
    for (int n = length(random); n > 0; --n) out += pieces[piece(random)];
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    text::Text sent = text();
    text::Text received = text();
    text::Text expected = MergeStepByStep(sent, received);
    text::Text sentArgument = sent;
    text::Text receivedArgument = received;
    // ASSERT stops at the first mismatch, so one fault does not print thousands of failures.
    ASSERT_EQ(MergeCookies(sentArgument, receivedArgument), expected)
        << "'" << sent << "' | '" << received << "'";
  }
}

// The received argument ends up trimmed, with a blank added after a final ";".
TEST(MergeCookies, WritesTheReceivedTextTrimmedWithBlankAfterFinalSemicolon) {
  const struct {
    text::Text received, after;
  } cases[] = {
      {" b=2;", "b=2; "},
      {"b=2 ", "b=2"},
      {"b=2; ", "b=2; "},
      {"", ""},
  };
  for (const auto& c : cases) {
    text::Text sent = "a=1";
    text::Text received = c.received;
    MergeCookies(sent, received);
    EXPECT_EQ(received, c.after) << "'" << c.received << "'";
  }
}

// The name is the text before the first "=", trimmed of blanks and full-width blanks. An item with
// no "=" is its own name.
TEST(CookieName, TextBeforeFirstEqualsTrimmed) {
  const struct {
    text::Text item, name;
  } cases[] = {
      {"a=1", "a"},      {"=v", ""}, {"\xA1\xA1id=1", "id"}, {" whole item ", "whole item"},
      {" a = b=c", "a"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CookieName(c.item), c.name) << c.item;
}

TEST(CookieListHasName, ComparesNamesExactly) {
  // "c" has no "=", so its name is the whole item. No item has an empty name, so "" is not found.
  const TextArray items = {"a=1", " b =2", "c"};
  EXPECT_TRUE(CookieListHasName(items, "a"));
  EXPECT_TRUE(CookieListHasName(items, "b"));
  EXPECT_TRUE(CookieListHasName(items, "c"));
  EXPECT_FALSE(CookieListHasName(items, "A"));
  EXPECT_FALSE(CookieListHasName(items, ""));
  EXPECT_FALSE(CookieListHasName({}, "a"));
  EXPECT_FALSE(CookieListHasName({}, ""));
}

}  // namespace
}  // namespace web
