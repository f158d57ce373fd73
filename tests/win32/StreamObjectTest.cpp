// "Adodb.Stream" as the HTTP request routine drives it: bytes in, text out in a named set.

#include <gtest/gtest.h>

#include "platform/win32/Com.h"
#include "tests/support/TestBytes.h"

namespace com {
namespace {

using webtest::Bytes;

class StreamObject : public ::testing::Test {
 protected:
  // Each test initialises COM on the thread, which CreateObject needs.
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }

  // The conversion sequence of the request routine; an empty value when ReadText fails.
  static Variant Convert(const std::vector<std::uint8_t>& body, const std::string& charset) {
    ObjectRef stream = CreateObject("Adodb.Stream");
    // Convert answers an empty Variant both when no stream is made and when ReadText fails, so
    // callers cannot tell the two apart.
    if (!stream) return {};
    Variant bytes(body);
    // Bytes are written in Type 1; KeepsTheComponentsRules shows that a Type 1 stream has no text,
    // while Type 2 gives text through ReadText.
    PutProperty(stream, "Type", 1);
    PutProperty(stream, "Mode", 3);
    CallMethod(stream, "Open");
    CallMethod(stream, "Write", {bytes});
    // Position goes back to 0 first because Type may change only there; once Type is 2 and Charset
    // is set, ReadText decodes from the start.
    PutProperty(stream, "Position", 0);
    PutProperty(stream, "Type", 2);
    PutProperty(stream, "Charset", Variant::FromAnsi(charset));
    Variant text = CallMethod(stream, "ReadText");
    CallMethod(stream, "Close");
    return text;
  }
};

TEST_F(StreamObject, ConvertsFromTheNamedCharacterSet) {
  const struct {
    const char* charset;
    std::vector<std::uint8_t> body;
    std::u16string text;
  } cases[] = {
      {"utf-8", Bytes(u8"<p>中文</p>"), u"<p>\u4E2D\u6587</p>"},
      {"UTF-8", Bytes(u8"\uFEFFok"), u"ok"},  // the byte-order mark is dropped
      {"big5", Bytes({0xA4, 0xA4, 0xA4, 0xE5}), u"\u4E2D\u6587"},
      {"Big5", Bytes({0x61, 0xA4, 0xA4}), u"a\u4E2D"},
      {"gbk", Bytes({0xD6, 0xD0}), u"\u4E2D"},
      {"GB2312", Bytes({0xD6, 0xD0, 0x81, 0x40}), u"\u4E2D\u4E02"},
      {"shift_jis", Bytes({0x93, 0xFA, 0x96, 0x7B}), u"\u65E5\u672C"},
      {"euc-kr", Bytes({0xC7, 0xD1}), u"\uD55C"},
      {"iso-8859-1", Bytes({0x41, 0xE9}), u"A\u00E9"},
      {"windows-1252", Bytes({0x80, 0x93}), u"\u20AC\u201C"},
      {"utf-8", {}, u""},
  };
  for (const auto& c : cases) {
    Variant text = Convert(c.body, c.charset);
    // Even an empty body gives a String, not an empty Variant.
    EXPECT_EQ(text.Type(), VariantType::String) << c.charset;
    EXPECT_EQ(text.ToWide(), c.text) << c.charset;
  }
}

TEST_F(StreamObject, UnknownCharacterSetMakesReadTextFail) {
  // The set name must match a known set exactly, so empty, spaced, suffixed and path-like names
  // all fail.
  for (const char* charset : {"x-no-such-set", "", "utf-8//IGNORE", "utf 8", "../x"}) {
    EXPECT_TRUE(Convert(Bytes(u8"abc"), charset).IsEmpty()) << charset;
  }
}

TEST_F(StreamObject, InvalidBytesBecomeReplacementCharacters) {
  const struct {
    const char* charset;
    std::vector<std::uint8_t> body;
    std::u16string text;
  } cases[] = {
      {"utf-8", Bytes({0x61, 0xFF, 0x62}), u"a\uFFFDb"},
      {"utf-8", Bytes({0x61, 0xE4, 0xB8}), u"a\uFFFD"},  // cut inside a character
      {"big5", Bytes({0x61, 0xA4}), u"a\uFFFD"},
      {"unicode", Bytes({0x61, 0x00, 0x62}), u"a\uFFFD"},
  };
  // A byte sequence cut off at the end of the body gives one replacement character.
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.body, c.charset).ToWide(), c.text) << c.charset;
  }
}

TEST_F(StreamObject, KeepsTheComponentsRules) {
  ObjectRef stream = CreateObject("Adodb.Stream");
  ASSERT_NE(stream, nullptr);
  // A new stream starts as Type 2 and closed, so Position reads empty.
  EXPECT_EQ(GetProperty(stream, "Type").ToNumber(), 2);
  EXPECT_TRUE(GetProperty(stream, "Position").IsEmpty());  // not open
  ASSERT_TRUE(PutProperty(stream, "Type", 1));
  CallMethod(stream, "Open");
  EXPECT_FALSE(PutProperty(stream, "Mode", 3));  // only while closed
  Variant bytes(Bytes({0x61, 0x62, 0x63}));
  CallMethod(stream, "Write", {bytes});
  // Writing three bytes leaves Position at 3, the end.
  EXPECT_EQ(GetProperty(stream, "Position").ToNumber(), 3);
  EXPECT_TRUE(CallMethod(stream, "ReadText").IsEmpty());  // a binary stream has no text
  // All four of these puts are refused: a Type change away from position 0, a Position past the
  // 3-byte end, a Type of 3, and a number as Charset.
  EXPECT_FALSE(PutProperty(stream, "Type", 2));           // only at position 0
  EXPECT_FALSE(PutProperty(stream, "Position", 4));       // beyond the end
  EXPECT_FALSE(PutProperty(stream, "Type", 3));
  EXPECT_FALSE(PutProperty(stream, "Charset", 5));
  ASSERT_TRUE(PutProperty(stream, "Position", 0));
  ASSERT_TRUE(PutProperty(stream, "Type", 2));
  ASSERT_TRUE(PutProperty(stream, "Charset", Variant(u"us-ascii")));
  // Bytes written to a text stream are ignored, so Position stays 0.
  CallMethod(stream, "Write", {bytes});  // a text stream takes no bytes
  EXPECT_EQ(GetProperty(stream, "Position").ToNumber(), 0);
  ASSERT_TRUE(PutProperty(stream, "Position", 1));
  // ReadText from position 1 gives the last two bytes as text and leaves Position at the end, 3.
  EXPECT_EQ(CallMethod(stream, "ReadText").ToWide(), u"bc");
  EXPECT_EQ(GetProperty(stream, "Position").ToNumber(), 3);
  CallMethod(stream, "Close");
  // After Close, both ReadText and Position answer empty.
  EXPECT_TRUE(CallMethod(stream, "ReadText").IsEmpty());
  EXPECT_TRUE(GetProperty(stream, "Position").IsEmpty());
}

}  // namespace
}  // namespace com
