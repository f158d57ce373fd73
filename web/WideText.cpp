/*
 * Converts code page 936 text to UTF-16 little-endian byte buffers and back with the system
 * conversion functions. Each code unit is written and read low byte first, whatever the machine's
 * byte order is.
 */
#include "web/WideText.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/win32/CodePage.h"

namespace web {

char* TextAddress(text::Text& text) { return text.empty() ? nullptr : text.data(); }

std::uint8_t* BytesAddress(text::Bytes& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

text::Bytes AnsiToWideBytes(const text::Text& text, bool noTerminator) {
  // Because the length is -1, the conversion also stops at any zero byte inside the text.
  if (text.empty()) return {};
  // The length -1 converts up to the terminating zero and counts it.
  int units = MultiByteToWideChar(CP_GBK, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::vector<WCHAR> wide(static_cast<std::size_t>(units), 0);
  MultiByteToWideChar(CP_GBK, 0, text.c_str(), -1, wide.data(), units);
  // This removes the terminating zero that the -1 length counted.
  if (noTerminator) wide.pop_back();

  // For example, "ab" gives the units 'a', 'b' and 0, which become 6 bytes: 61 00 62 00 00 00.
  text::Bytes bytes(wide.size() * 2, 0);
  std::uint8_t* out = BytesAddress(bytes);
  for (WCHAR unit : wide) {
    *out++ = static_cast<std::uint8_t>(unit & 0xFF);
    *out++ = static_cast<std::uint8_t>(unit >> 8);
  }
  return bytes;
}

text::Text WideBytesToAnsi(const text::Bytes& wide) {
  // The system function counts code units in an int.
  std::size_t count = std::min<std::size_t>(wide.size() / 2, INT_MAX);
  if (count == 0) return {};
  std::vector<WCHAR> units(count);
  for (std::size_t i = 0; i < count; ++i) {
    units[i] = static_cast<WCHAR>(wide[2 * i] | wide[2 * i + 1] << 8);
  }
  int length = static_cast<int>(count);
  // The first call only sizes the output, and the second call fills it.
  int size = WideCharToMultiByte(CP_GBK, WC_COMPOSITECHECK, units.data(), length, nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return {};
  text::Text text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_GBK, WC_COMPOSITECHECK, units.data(), length, TextAddress(text), size,
                      nullptr, nullptr);
  // A zero unit, such as the terminator AnsiToWideBytes adds, converts to a zero byte; so "ab\0"
  // is cut back to "ab".
  std::size_t zero = text.find('\0');
  if (zero != text::Text::npos) text.resize(zero);
  return text;
}

}  // namespace web
