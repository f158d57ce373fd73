// TextBetween, the reader of the update list's sections, over arbitrary texts and markers.
// The input: a start position (4 bytes, little end first), a switch byte (bit 0: ignore case),
// then the text, the start marker and the end marker separated by 0x01 bytes; each is cut at
// its first zero byte, as the program's texts end there. Besides not crashing, the piece is
// what a plain walk over the text's characters finds: the text after the first start marker
// that begins a character at or after the start position, up to the next end marker that
// begins a character after it, the walk stepping over double-byte characters and stopping
// at a lead byte that ends the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/base/AsciiCase.h"
#include "platform/text/TextBetween.h"

namespace {

// Zero-based offset of the first match at a character start at or after `from`.
std::optional<std::size_t> Walk(std::string_view text, std::string_view marker, std::size_t from,
                                bool ignoreCase) {
  if (from >= text.size()) return std::nullopt;
  if (marker.empty()) return 0;  // found at the first byte, wherever the search starts
  for (std::size_t at = from; at < text.size();) {
    const bool lead = static_cast<unsigned char>(text[at]) >= 0x80;
    if (lead && at + 1 == text.size()) return std::nullopt;
    if (text.size() - at >= marker.size()) {
      bool equal = true;
      bool trail = false;
      for (std::size_t i = 0; i < marker.size() && equal; ++i) {
        const char t = text[at + i];
        const char m = marker[i];
        equal = ignoreCase && !trail ? AsciiLower(t) == AsciiLower(m) : t == m;
        trail = !trail && static_cast<unsigned char>(t) >= 0x80;
      }
      if (equal) return at;
    }
    at += lead ? 2 : 1;
  }
  return std::nullopt;
}

// "#引号" replaced by a double quote, found by the same walk.
std::string Quotes(std::string_view marker) {
  static const std::string_view quote = "#引号";
  std::string out;
  std::size_t at = 0;
  while (auto found = Walk(marker, quote, at, false)) {
    out.append(marker.substr(at, *found - at));
    out += '"';
    at = *found + quote.size();
  }
  if (at < marker.size()) out.append(marker.substr(at));
  return out;
}

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::int32_t position = static_cast<std::int32_t>(
      data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
  const bool ignoreCase = data[4] & 1;
  std::string_view input(reinterpret_cast<const char*>(data + 5), size - 5);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t cut = i < 2 ? input.find('\x01') : std::string_view::npos;
    parts[i] = UpToZero(input.substr(0, cut));
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  const std::string_view text = parts[0];

  const text::Text piece = text::TextBetween(text, parts[1], parts[2], position, ignoreCase);

  std::string expected;
  const std::string start = Quotes(parts[1]);
  const std::string end = Quotes(parts[2]);
  const std::size_t from = position < 1 ? 0 : static_cast<std::size_t>(position) - 1;
  if (auto startAt = Walk(text, start, from, ignoreCase)) {
    const std::size_t contentAt = *startAt + start.size();
    if (auto endAt = Walk(text, end, contentAt, ignoreCase); endAt && *endAt >= contentAt) {
      expected = text.substr(contentAt, *endAt - contentAt);
    }
  }
  Check(piece == expected, "a piece other than the walk finds");
  return 0;
}
