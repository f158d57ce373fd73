/*
 * Table-driven checks of three header-text helpers, each case streaming its input into the failure
 * message. CapitalizeFirst touches only a leading ASCII letter. NormalizeHeaderNames applies that
 * rule to each part of every header name. GetHeaderValue scans the lines in order for the first
 * one that starts with a given name.
 */
#include <gtest/gtest.h>

#include "web/HeaderText.h"

namespace web {
namespace {

// Only a first byte from a to z changes. Digits, blanks, capitals, an empty text and a byte above
// 0x7F stay as they are.
TEST(CapitalizeFirst, UpperCasesOnlyALeadingLetterAToZ) {
  const struct {
    text::Text text, expected;
  } cases[] = {
      {"abc", "Abc"},
      {"z", "Z"},
      {"Abc", "Abc"},
      {"", ""},
      {"1a", "1a"},
      {" a", " a"},
      {"\xE1"
       "a",
       "\xE1"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(CapitalizeFirst(c.text), c.expected) << c.text;
}

// Each hyphen-separated part of the name before the first colon gets CapitalizeFirst, so later
// letters in a part keep their case. Blank and colon-less lines vanish, and the kept lines are
// joined by CRLF with none at the end.
TEST(NormalizeHeaderNames, RewritesNamesAndDropsLinesWithoutColon) {
  const struct {
    text::Text headers, expected;
  } cases[] = {
      {"content-type: text/html\r\nx-my-id:7\r\n\r\njunk\r\n",
       "Content-Type: text/html\r\nX-My-Id:7"},
      {"accept-ENCODING: x", "Accept-ENCODING: x"},
      {"ACCEPT-LANGUAGE: zh-cn", "ACCEPT-LANGUAGE: zh-cn"},
      {"x-: 1", "X-: 1"},
      {"-x: 1", "-X: 1"},
      {"x--y: 1", "X--Y: 1"},
      {" accept: x", " accept: x"},
      {"host: a:b:c ", "Host: a:b:c "},  // the value with its colons stays as it is
      {"referer:  http://x/a-b ", "Referer:  http://x/a-b "},
      {"no colon\r\nnone either\r\n", ""},
      {"", ""},
      {"a: 1\r\n\r\n\r\nb: 2\r\n", "A: 1\r\nB: 2"},
      {"\xD6\xD0-abc: 1", "\xD6\xD0-Abc: 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeHeaderNames(c.headers), c.expected) << c.headers;
}

// Matching is case-sensitive. The value is the text after the name's last "name: " marker on the
// matching line.
TEST(GetHeaderValue, TakesTheFirstLineThatBeginsWithTheName) {
  const struct {
    text::Text headers, name, expected;
  } cases[] = {
      {"Connection: close", "Connection", "close"},
      {"A: 1\r\nConnection: keep-alive\r\n", "Connection", "keep-alive"},
      // The first line matches the name, lacks the marker, and ends the search.
      {"Connection-Id: 5\r\nConnection: close", "Connection", ""},
      {"connection: close", "Connection", ""},
      {"Connection: a Connection: b", "Connection", "b"},
      {"Connection:close", "Connection", ""},
      {"Connection:  x ", "Connection", " x "},
      {"Conn\r\nConnection: x", "Connection", "x"},
      {"A: 1: 2\r\nB: 3", "", "2"},
      {"", "Connection", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetHeaderValue(c.headers, c.name), c.expected) << c.headers << " / " << c.name;
  }
}

}  // namespace
}  // namespace web
