#include <gtest/gtest.h>

#include "web/CookieMerge.h"

namespace web {
namespace {

TEST(MergeCookies, MergeTable) {
  const struct {
    frame::Text sent, received, merged;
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
  for (const auto& c : cases) {
    frame::Text sent = c.sent;
    frame::Text received = c.received;
    EXPECT_EQ(MergeCookies(sent, received), c.merged) << c.sent << " | " << c.received;
    EXPECT_EQ(sent, c.merged) << "sent argument holds the merged text";
  }
}

TEST(MergeCookies, WritesTheReceivedTextTrimmedWithBlankAfterFinalSemicolon) {
  const struct {
    frame::Text received, after;
  } cases[] = {
      {" b=2;", "b=2; "},
      {"b=2 ", "b=2"},
      {"b=2; ", "b=2; "},
      {"", ""},
  };
  for (const auto& c : cases) {
    frame::Text sent = "a=1";
    frame::Text received = c.received;
    MergeCookies(sent, received);
    EXPECT_EQ(received, c.after) << "'" << c.received << "'";
  }
}

TEST(CookieName, TextBeforeFirstEqualsTrimmed) {
  const struct {
    frame::Text item, name;
  } cases[] = {
      {"a=1", "a"},      {"=v", ""}, {"\xA1\xA1id=1", "id"}, {" whole item ", "whole item"},
      {" a = b=c", "a"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CookieName(c.item), c.name) << c.item;
}

TEST(CookieListHasName, ComparesNamesExactly) {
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
