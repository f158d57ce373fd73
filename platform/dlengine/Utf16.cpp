/*
 * Converts text between UTF-16 and UTF-8 by decoding one code point at a time and re-encoding it.
 * The UTF-16 direction gives up on an unpaired surrogate. The UTF-8 direction replaces each
 * unusable byte with U+FFFD and goes on from the next byte.
 */
#include "platform/dlengine/Utf16.h"

#include "platform/base/Surrogates.h"

namespace xldl {

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Each UTF-16 unit yields at least one byte, so the input length is a lower bound for the
  // output.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(text[i])) {
      if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return std::nullopt;
      // A pair is combined here, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // and the low unit is consumed.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsLowSurrogate(text[i])) {
      return std::nullopt;
    }
    // The code point's range decides the length: 1 byte below 0x80, 2 below 0x800, 3 below
    // 0x10000, otherwise 4.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes; a stray continuation byte or a lead of
    // 0xF8 or above gives -1.
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // All continuation bytes must lie inside the text.
    bool valid = extra >= 0 && i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // Only the one bad byte is skipped, so the bytes after it are decoded afresh as possible
    // leads.
    if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += extra + 1;
    // A supplementary code point becomes a pair, e.g. 0x1F600 less 0x10000 is 0xF600, giving D83D
    // and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace xldl
