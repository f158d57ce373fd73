#pragma once
// Byte offsets of the fields the library reads and writes in the two packed records. Every
// access is byte-wise: the records are packed and some fields lie unaligned.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace xldl::layout {

namespace params {
constexpr std::size_t kUrl = 4, kUrlSize = 4168;
constexpr std::size_t kReferer = 4172, kRefererSize = 4168;
constexpr std::size_t kCookies = 8340, kCookiesSize = 8192;
constexpr std::size_t kFileName = 16532, kFileNameSize = 520;
constexpr std::size_t kSavePath = 17572, kSavePathSize = 520;
constexpr std::size_t kResume = 18368;
}  // namespace params

namespace info {
constexpr std::size_t kState = 0;
constexpr std::size_t kFailCode = 4;
constexpr std::size_t kFileName = 8, kFileNameSize = 520;
constexpr std::size_t kTotalSize = 1048;
constexpr std::size_t kDownloaded = 1056;
constexpr std::size_t kProgress = 1064;
constexpr std::size_t kSourceCount = 1072;
constexpr std::size_t kUsableSourceCount = 1076;
constexpr std::size_t kP2PBytes = 1104;
constexpr std::size_t kOriginBytes = 1120;
constexpr std::size_t kMirrorBytes = 1128;
constexpr std::size_t kSpeed = 1152;
constexpr std::size_t kSpeedP2S = 1156;
constexpr std::size_t kSpeedP2P = 1160;
constexpr std::size_t kOriginUsable = 1164;
constexpr std::size_t kCreatingFile = 1169;
}  // namespace info

inline void PutLittleEndian(void* record, std::size_t offset, std::uint64_t value, int width) {
  auto* bytes = static_cast<std::uint8_t*>(record) + offset;
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t GetUint32(const void* record, std::size_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// The UTF-16LE text of a field, up to its first zero code unit or the field's end.
inline std::u16string GetUtf16(const void* record, std::size_t offset, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Writes the text with a terminator when it fits; the rest of the field becomes zero.
inline void PutUtf16(void* record, std::size_t offset, std::size_t size, std::u16string_view text) {
  auto* bytes = static_cast<std::uint8_t*>(record) + offset;
  std::memset(bytes, 0, size);
  for (std::size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

}  // namespace xldl::layout
