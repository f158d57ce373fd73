#include <gtest/gtest.h>

#include <string>

#include "platform/win32/SystemPath.h"

namespace {

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(SystemPathTest, SeparatorsAndCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"/run/dir\\update.zip", "/run/dir/update.zip"},
      {"\\\\a\\b/c\\", "//a/b/c/"},
      {"/tmp/运行\\补丁\\卡片.txt", Utf8(u8"/tmp/运行/补丁/卡片.txt")},
      // 0x5C as the second byte of a double-byte character is not a separator.
      {"/tmp/\x81\x5C\\x", Utf8(u8"/tmp/\u4E57/x")},
      // A Text that names no file exactly answers no path, never a look-alike.
      {"a\xFF"
       "b",
       ""},
      {"\xA1\x40.txt", ""},
      {"cut\x81", ""},
      {std::string("a\0b", 3), ""},
      {"a?b", "a?b"},
  };
  for (const auto& [ansi, system] : cases) EXPECT_EQ(ToSystemPath(ansi), system) << ansi;
}

}  // namespace
