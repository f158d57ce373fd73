#include <gtest/gtest.h>

#include "tests/support/TestBytes.h"
#include "web/WideText.h"

namespace web {
namespace {

using webtest::Bytes;

struct ToWideCase {
  text::Text text;
  bool noTerminator;
  text::Bytes wide;
};

TEST(AnsiToWideBytes, ConvertsFromCodePage936) {
  const ToWideCase cases[] = {
      {"", false, {}},
      {"", true, {}},  // no lone terminator for an empty text
      {"a", false, Bytes({0x61, 0, 0, 0})},
      {"a", true, Bytes({0x61, 0})},
      {"\xD6\xD0", false, Bytes({0x2D, 0x4E, 0, 0})},
      {"中a", true, Bytes({0x2D, 0x4E, 0x61, 0})},
      {"ho", false, Bytes({0x68, 0, 0x6F, 0, 0, 0})},
      {text::Text("a\0b", 3), false, Bytes({0x61, 0, 0, 0})},  // up to the first zero byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToWideBytes(c.text, c.noTerminator), c.wide)
        << webtest::Hex(c.text) << " noTerminator=" << c.noTerminator;
  }
}

TEST(AnsiToWideBytes, InvalidBytesStillEndWithTerminator) {
  for (const text::Text text : {"\xFF\x30", "\x80", "a\xD6", "\x81\x7F"}) {
    text::Bytes wide = AnsiToWideBytes(text);
    ASSERT_GE(wide.size(), 4u) << webtest::Hex(text);
    EXPECT_EQ(wide.size() % 2, 0u);
    EXPECT_EQ(wide[wide.size() - 1], 0);
    EXPECT_EQ(wide[wide.size() - 2], 0);
  }
}

TEST(WideBytesToAnsi, ConvertsUpToTheFirstZeroUnit) {
  const struct {
    text::Bytes wide;
    text::Text text;
  } cases[] = {
      {Bytes({0x2D, 0x4E, 0, 0}), "\xD6\xD0"},
      {Bytes({0x61, 0, 0, 0, 0x62, 0}), "a"},  // the text ends at the first zero unit
      {Bytes({0x61, 0, 0x62}), "a"},           // an odd last byte is ignored
      {Bytes({0x68, 0, 0x6F, 0}), "ho"},       // no terminator: every unit
      {{}, ""},
      {Bytes({0x61}), ""},
      {Bytes({0, 0, 0x61, 0}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideBytesToAnsi(c.wide), c.text) << "size " << c.wide.size();
  }
}

TEST(WideBytesToAnsi, RoundTripsCodePage936Text) {
  const text::Text text = "补丁安装完成！ok";
  EXPECT_EQ(WideBytesToAnsi(AnsiToWideBytes(text)), text);
  EXPECT_EQ(WideBytesToAnsi(AnsiToWideBytes(text, true)), text);
}

TEST(WideBytesToAnsi, UnrepresentableCharacterBecomesDefaultCharacter) {
  // U+0E01 (Thai) has no code page 936 form.
  text::Text text = WideBytesToAnsi(Bytes({0x61, 0, 0x01, 0x0E, 0x62, 0}));
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0], 'a');
  EXPECT_EQ(text[2], 'b');
}

TEST(WideBytesToAnsi, BaseAndCombiningMarkBecomePrecomposedCharacter) {
  // e followed by U+0301 converts as the precomposed U+00E9, which code page 936 holds.
  EXPECT_EQ(WideBytesToAnsi(Bytes({0x65, 0, 0x01, 0x03})), "\xA8\xA6");
}

TEST(TextAddress, PointsAtTheBytesOrNull) {
  text::Text empty;
  text::Text text = "ab";
  EXPECT_EQ(TextAddress(empty), nullptr);
  EXPECT_EQ(TextAddress(text), text.data());
  text::Bytes none;
  text::Bytes bytes = Bytes({1, 2});
  EXPECT_EQ(BytesAddress(none), nullptr);
  EXPECT_EQ(BytesAddress(bytes), bytes.data());
}

}  // namespace
}  // namespace web
