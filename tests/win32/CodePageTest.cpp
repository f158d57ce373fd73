/*
 * Fixes how the code page conversions from platform/win32/CodePage.h behave. It covers
 * MultiByteToWideChar and WideCharToMultiByte for code page 936, the ANSI code page and UTF-8,
 * plus lead-byte checks and the Ansi/Utf8/Utf16 helpers with their Exact forms. ToWide and ToBytes
 * wrap the two-call pattern: a size query without an output buffer, then the conversion into a
 * buffer of that size. Cases cover invalid and cut-off input, characters the target lacks,
 * combining marks, argument failures, long texts and concurrent use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/CodePage.h"

namespace {

// Turns char8_t literals into char pointers so UTF-8 text compares with std::string results.
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Converts with an explicit length (or -1) through the size query and a second call.
std::u16string ToWide(UINT codePage, std::string_view bytes, bool terminated = false) {
  // -1 makes the call read up to and including the first zero byte, so the result ends with a zero
  // unit. Otherwise exactly bytes.size() bytes are read.
  const int length = terminated ? -1 : static_cast<int>(bytes.size());
  int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  // A zero size means failure, and the marker text makes it show in the comparison. An empty input
  // with a zero length also lands here.
  if (needed == 0) return u"<failed>";
  // The '#' fill exposes any unit the second call leaves unwritten.
  std::u16string out(static_cast<size_t>(needed), u'#');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), needed), needed);
  return out;
}

std::string ToBytes(UINT codePage, std::u16string_view wide, DWORD flags = 0,
                    const char* defaultChar = nullptr, BOOL* usedDefault = nullptr) {
  const int length = static_cast<int>(wide.size());
  int needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, defaultChar,
                                   usedDefault);
  if (needed == 0) return "<failed>";
  std::string out(static_cast<size_t>(needed), '#');
  EXPECT_EQ(WideCharToMultiByte(codePage, flags, wide.data(), length, out.data(), needed,
                                defaultChar, usedDefault),
            needed);
  return out;
}

struct DecodeCase {
  const char* name;
  UINT codePage;
  std::string bytes;
  std::u16string expected;
};

// gtest prints the case name instead of raw bytes when a parameter fails.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class MultiByteToWideCharTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MultiByteToWideCharTest, Decodes) {
  const DecodeCase& c = GetParam();
  // The bytes live in a block of exactly their size, so a read past them is caught.
  auto exact = std::make_unique<char[]>(c.bytes.size());
  std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
  EXPECT_EQ(ToWide(c.codePage, std::string_view(exact.get(), c.bytes.size())), c.expected)
      << c.name;
}

// Per these rows, a bad byte or unmapped pair in code page 936 becomes one '?'. A lead byte before
// an invalid second byte leaves that second byte as its own character. In UTF-8 a bad sequence
// becomes U+FFFD, and an encoded surrogate or overlong form gives one U+FFFD per byte.
INSTANTIATE_TEST_SUITE_P(
    Pages, MultiByteToWideCharTest,
    ::testing::Values(
        DecodeCase{"ascii", CP_GBK, "a", u"a"},
        DecodeCase{"double-byte", CP_GBK, "\xD6\xD0", u"\u4E2D"},
        DecodeCase{"the ANSI code page is 936", CP_ACP, "\xD6\xD0\xCE\xC4", u"中文"},
        DecodeCase{"euro sign", CP_GBK, "\x80", u"\u20AC"},
        DecodeCase{"second byte 0x5C", CP_GBK, "\x81\x5C", u"\u4E57"},
        DecodeCase{"embedded zero", CP_GBK, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        DecodeCase{"0xFF", CP_GBK,
                   "a\xFF"
                   "b",
                   u"a?b"},
        DecodeCase{"lead byte at the end", CP_GBK, "a\xD6", u"a?"},
        DecodeCase{"lead byte alone", CP_GBK, "\xD6", u"?"},
        DecodeCase{"lead byte before an invalid second byte", CP_GBK,
                   "\x81\x30"
                   "a",
                   u"?0a"},
        DecodeCase{"undefined pair", CP_GBK,
                   "\xA2\xA0"
                   "a",
                   u"?a"},
        DecodeCase{"valid after invalid", CP_GBK, "\xFF\xD6\xD0", u"?\u4E2D"},
        DecodeCase{"utf-8", CP_UTF8, Utf8(u8"中é"), u"中é"},
        DecodeCase{"utf-8 beyond the first plane", CP_UTF8, Utf8(u8"\U0001F600"), u"\U0001F600"},
        DecodeCase{"utf-8 invalid byte", CP_UTF8,
                   "a\xFF"
                   "b",
                   u"a\uFFFD"
                   "b"},
        DecodeCase{"utf-8 cut off", CP_UTF8, "a\xE4\xB8", u"a\uFFFD"},
        DecodeCase{"utf-8 cut short before another character", CP_UTF8, "\xE4\xB8z", u"\uFFFDz"},
        DecodeCase{"utf-8 encoded surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"utf-8 overlong", CP_UTF8, "\xC0\x80", u"\uFFFD\uFFFD"},
        DecodeCase{"utf-8 stray continuation byte", CP_UTF8, "\x80z", u"\uFFFDz"}));

TEST(MultiByteToWideCharTest, TerminatedInputCountsTheTerminator) {
  // With length -1 the terminator counts, so "a" needs 2 units.
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "a", -1, nullptr, 0), 2);
  EXPECT_EQ(ToWide(CP_GBK, "a", true), std::u16string(u"a\0", 2));
  EXPECT_EQ(ToWide(CP_GBK, "\xD6\xD0", true), std::u16string(u"\u4E2D\0", 2));
  EXPECT_EQ(ToWide(CP_GBK, "\xD6", true), std::u16string(u"?\0", 2));
  // An empty terminated UTF-8 input still yields the lone terminator.
  EXPECT_EQ(ToWide(CP_UTF8, "", true), std::u16string(u"\0", 1));
  // An explicit length stops at it, not at a zero byte.
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "ab", 1, nullptr, 0), 1);
}

TEST(MultiByteToWideCharTest, FailsWithZero) {
  WCHAR out[4];
  // Each call breaks one argument: zero length, null input, a length below -1, code page 1252, a
  // null buffer with a nonzero size and a negative buffer size.
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "abc", 0, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, nullptr, 3, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "abc", -2, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "abc", 3, out, -1), 0);
  // Too small: nothing past the given size is written.
  out[2] = u'#';
  // "abc" plus its terminator needs 4 units, so a 2-unit buffer fails.
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "abc", -1, out, 2), 0);
  EXPECT_EQ(out[2], u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "abc", -1, out, 4), 4);
}

TEST(WideCharToMultiByteTest, Encodes) {
  EXPECT_EQ(ToBytes(CP_GBK, u"a中"), "a\xD6\xD0");
  EXPECT_EQ(ToBytes(CP_ACP, u"中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(ToBytes(CP_GBK, u"\u20AC"), "\x80");
  EXPECT_EQ(ToBytes(CP_GBK, u"\u4E57"), "\x81\x5C");
  EXPECT_EQ(ToBytes(CP_UTF8, u"中é\U0001F600"), Utf8(u8"中é\U0001F600"));
  EXPECT_EQ(ToBytes(CP_GBK, std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(WideCharToMultiByteTest, UnrepresentableCharactersBecomeTheDefault) {
  BOOL used = -1;
  // With no default character given, '?' stands in and usedDefault becomes TRUE. A clean
  // conversion sets it back to FALSE.
  EXPECT_EQ(ToBytes(CP_GBK, u"a\u0E01b", 0, nullptr, &used), "a?b");
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(ToBytes(CP_GBK, u"ab", 0, nullptr, &used), "ab");
  EXPECT_EQ(used, FALSE);
  EXPECT_EQ(ToBytes(CP_GBK, u"a\u0E01", 0, "*", &used), "a*");
  // A surrogate pair gives one '?' per unit. A lone surrogate gives '?' in code page 936 but the
  // three bytes of U+FFFD in UTF-8.
  EXPECT_EQ(ToBytes(CP_GBK, u"\U0001F600"), "??");
  EXPECT_EQ(ToBytes(CP_GBK,
                    u"a\xD800"
                    "b"),
            "a?b");
  EXPECT_EQ(ToBytes(CP_GBK, u"a\xDC00"), "a?");
  EXPECT_EQ(ToBytes(CP_UTF8,
                    u"a\xD800"
                    "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(WideCharToMultiByteTest, CompositeCheckPrecomposes) {
  BOOL used = -1;
  // WC_COMPOSITECHECK joins e and U+0301 into one precomposed character, which does not count as a
  // default.
  EXPECT_EQ(ToBytes(CP_GBK, u"e\u0301", WC_COMPOSITECHECK, nullptr, &used), "\xA8\xA6");
  EXPECT_EQ(used, FALSE);
  // u with U+0308 and U+0304 ends as the same two bytes as ü with U+0304, so more than one mark is
  // folded into the base.
  EXPECT_EQ(ToBytes(CP_GBK, u"u\u0308\u0304", WC_COMPOSITECHECK), "\xA8\xB5");
  EXPECT_EQ(ToBytes(CP_GBK, u"\u00fc\u0304", WC_COMPOSITECHECK), "\xA8\xB5");
  EXPECT_EQ(ToBytes(CP_GBK, u"e\u0301", 0, nullptr, &used), "e?");
  EXPECT_EQ(used, TRUE);
  // No precomposed form in the code page: the mark stays a character of its own.
  EXPECT_EQ(ToBytes(CP_GBK, u"q\u0301", WC_COMPOSITECHECK), "q?");
  EXPECT_EQ(ToBytes(CP_GBK, u"\u0301a", WC_COMPOSITECHECK), "?a");
}

TEST(WideCharToMultiByteTest, TerminatedInputAndSizes) {
  const WCHAR text[] = u"中a";
  // 中 takes two bytes, plus a and the terminator, which makes 4 bytes. So a 3-byte buffer fails
  // without writing out[3].
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
  char out[8] = "#######";
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, text, -1, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(out[3], '#');
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, text, -1, out, 8, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(out, 4), std::string("\xD6\xD0"
                                             "a\0",
                                             4));
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, text, 0, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, nullptr, 2, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, text, 2, nullptr, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(437, 0, text, 2, out, 8, nullptr, nullptr), 0);
  BOOL used = FALSE;
  // For UTF-8 the test expects a non-null usedDefault or default character to fail the call.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 2, out, 8, nullptr, &used), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, 2, out, 8, "?", nullptr), 0);
}

// The wide-buffer conversions of the HTTP routine call the system functions this way.
TEST(CodePageTest, WideBufferRoundTrips) {
  EXPECT_EQ(ToWide(CP_GBK, "a", true), std::u16string(u"a\0", 2));
  EXPECT_EQ(ToWide(CP_GBK, "\xD6\xD0", true), std::u16string(u"\x4E2D\0", 2));
  EXPECT_EQ(ToBytes(CP_GBK, std::u16string(u"\x4E2D\0", 2), WC_COMPOSITECHECK),
            std::string("\xD6\xD0\0", 3));
  EXPECT_EQ(ToBytes(CP_GBK, u"ho", WC_COMPOSITECHECK), "ho");
  // Even bytes that do not decode end with the terminator unit.
  std::u16string invalid = ToWide(CP_GBK, "\xFF\x81", true);
  ASSERT_FALSE(invalid.empty());
  EXPECT_EQ(invalid.back(), u'\0');
}

TEST(CodePageTest, LongTextsRoundTrip) {
  std::string ansi;
  std::u16string wide;
  // 3000 rounds of "中a\x80" give 12000 bytes against 9000 wide units.
  for (int i = 0; i < 3000; ++i) {
    ansi += "中a\x80";
    wide += u"中a\u20AC";
  }
  EXPECT_EQ(ToWide(CP_GBK, ansi), wide);
  EXPECT_EQ(ToBytes(CP_GBK, wide), ansi);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi);
}

TEST(CodePageTest, LeadBytes) {
  // In code page 936 and the ANSI code page, 0x81, 0xA3 and 0xFE are lead bytes, while 0x80 and
  // 0xFF are not. UTF-8 reports none.
  const std::pair<BYTE, BOOL> cases[] = {{0x00, FALSE}, {0x41, FALSE}, {0x7F, FALSE},
                                         {0x80, FALSE}, {0x81, TRUE},  {0xA3, TRUE},
                                         {0xFE, TRUE},  {0xFF, FALSE}};
  for (const auto& [byte, lead] : cases) {
    EXPECT_EQ(IsDBCSLeadByte(byte), lead) << int(byte);
    EXPECT_EQ(IsDBCSLeadByteEx(CP_GBK, byte), lead) << int(byte);
    EXPECT_EQ(IsDBCSLeadByteEx(CP_ACP, byte), lead) << int(byte);
    EXPECT_EQ(IsDBCSLeadByteEx(CP_UTF8, byte), FALSE) << int(byte);
  }
}

TEST(CodePageTest, BoundaryHelpers) {
  EXPECT_EQ(AnsiToUtf8("补丁安装完成！"), Utf8(u8"补丁安装完成！"));
  EXPECT_EQ(Utf8ToAnsi(Utf8(u8"补丁安装完成！")), "补丁安装完成！");
  EXPECT_EQ(AnsiToUtf16("中a"), u"中a");
  EXPECT_EQ(Utf16ToAnsi(u"中a"), "中a");
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(Utf8ToAnsi(""), "");
  EXPECT_EQ(AnsiToUtf16(""), u"");
  EXPECT_EQ(Utf16ToAnsi(u""), "");
  // Unconvertible input becomes '?' in these helpers instead of failing.
  EXPECT_EQ(Utf8ToAnsi(Utf8(u8"a\u0E01")), "a?");
  EXPECT_EQ(AnsiToUtf8("a\xD6"), "a?");
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8"), "?");
}

TEST(CodePageTest, ConvertsOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread counts only into its own slot of failures, so no counter is shared.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        if (AnsiToUtf8("中文路径\\a") != Utf8(u8"中文路径\\a") ||
            Utf8ToAnsi(Utf8(u8"下载完成")) != "下载完成") {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace

// A name read from the file system becomes a Text only when that Text names the same file.
TEST(CodePageTest, ExactConversionsRefuseWhatDoesNotComeBack) {
  // Utf8ToAnsiExact answers nothing when a name lacks a code page 936 form, is not UTF-8 or is cut
  // off. What it does answer converts back to the same UTF-8.
  struct Case {
    std::string utf8;
    bool held;
  };
  const Case cases[] = {
      {"plain/folder", true},
      {reinterpret_cast<const char*>(u8"/运行/卡片"), true},
      {reinterpret_cast<const char*>(u8"/tmp/\u00F6"), false},        // ö
      {reinterpret_cast<const char*>(u8"/tmp/\uD55C\uAE00"), false},  // Hangul
      {reinterpret_cast<const char*>(u8"/tmp/\u00A5"), false},        // ¥
      {reinterpret_cast<const char*>(u8"/tmp/\u30FB"), false},        // ・
      {"/tmp/\xFF\xFE", false},                                       // not UTF-8
      {"/tmp/\xC3", false},                                           // cut off
  };
  for (const Case& c : cases) {
    std::optional<std::string> ansi = Utf8ToAnsiExact(c.utf8);
    EXPECT_EQ(ansi.has_value(), c.held) << c.utf8;
    if (ansi) {
      EXPECT_EQ(AnsiToUtf8(*ansi), c.utf8);
    }
  }
  // AnsiToUtf16Exact refuses byte sequences that do not convert, while a literal '?' passes
  // through.
  EXPECT_FALSE(AnsiToUtf16Exact("\xFF.txt"));
  EXPECT_FALSE(AnsiToUtf16Exact("\xA1\x40.txt"));
  EXPECT_EQ(AnsiToUtf16Exact("?.txt"), std::u16string(u"?.txt"));
  EXPECT_FALSE(Utf16ToAnsiExact(u"\u00F6"));
}
