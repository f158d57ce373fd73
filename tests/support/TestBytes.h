#pragma once
// Byte helpers for the win32 and web tests: narrow literals are code page 936, u8 literals UTF-8.

#include <cstdint>
#include <string>
#include <vector>

namespace webtest {

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

inline std::vector<std::uint8_t> Bytes(std::u8string_view utf8) {
  return {utf8.begin(), utf8.end()};
}

inline std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace webtest
