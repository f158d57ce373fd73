/*
 * Checks RtlComputeCrc32 against known CRC-32 results and against empty, null and negative-length
 * input, which all return the initial value. It also checks chaining: one call's result fed in as
 * the next call's initial value equals a single pass over the joined bytes. Crc wraps the call for
 * string views.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/win32/Crc32.h"

namespace {

DWORD Crc(std::string_view text, DWORD initial = 0) {
  return RtlComputeCrc32(initial, reinterpret_cast<const BYTE*>(text.data()),
                         static_cast<INT>(text.size()));
}

TEST(Crc32Test, StandardCheckValues) {
  // The nine digits give the standard CRC-32 check value, which shows the polynomial, reflection
  // and final inversion all match.
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc("a"), 0xE8B7BE43u);
  EXPECT_EQ(Crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32Test, EmptyInputGivesTheInitialValue) {
  EXPECT_EQ(Crc(""), 0u);
  EXPECT_EQ(Crc("", 0x12345678u), 0x12345678u);
  // A null buffer, or a negative length as on the next line, counts as no input, so the initial
  // value 7 comes back unchanged.
  EXPECT_EQ(RtlComputeCrc32(7, nullptr, 5), 7u);
  EXPECT_EQ(RtlComputeCrc32(7, reinterpret_cast<const BYTE*>("abc"), -1), 7u);
}

TEST(Crc32Test, ContinuesFromTheInitialValue) {
  EXPECT_EQ(Crc("56789", Crc("1234")), Crc("123456789"));
  // Names are taken as their code page 936 bytes.
  EXPECT_EQ(Crc("文件名"), Crc("\xCE\xC4\xBC\xFE\xC3\xFB"));
  EXPECT_NE(Crc("文件名"), Crc("引用页"));
}

}  // namespace
