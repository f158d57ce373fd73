// Header, marker, cookie, list and wide-text routines over arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/CookieMerge.h"
#include "web/HeaderText.h"
#include "web/MarkerText.h"
#include "web/TextList.h"
#include "web/WideText.h"

namespace {

// Cuts the input at its first two 0x01 bytes into three texts.
void Split(const std::string& input, std::string& a, std::string& b, std::string& c) {
  // With no 0x01 byte only a is set, and b and c keep what the caller passed in. For example,
  // "x\x01y\x01z" gives "x", "y", "z", while "x\x01y" leaves c untouched. Any further 0x01 bytes
  // stay inside c.
  std::size_t first = input.find('\x01');
  a = input.substr(0, first);
  if (first == std::string::npos) return;
  std::size_t second = input.find('\x01', first + 1);
  // When there is no second separator, npos is passed as the length, so b takes the rest of the
  // input.
  b = input.substr(first + 1, second == std::string::npos ? second : second - first - 1);
  if (second != std::string::npos) c = input.substr(second + 1);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first four bytes form the start position, low byte first. The top byte is widened to
  // unsigned before its 24-bit shift, and the cast to a signed type lets negative starts be tried.
  std::int32_t start = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                 static_cast<std::uint32_t>(data[3]) << 24);
  std::string input(reinterpret_cast<const char*>(data + 4), size - 4);
  std::string text, marker, other;
  Split(input, text, marker, other);

  // For both case modes, the text before the marker must be a prefix of the text and the text
  // after it a suffix.
  for (bool ignoreCase : {false, true}) {
    std::string before = web::TextBeforeMarker(text, marker, start, ignoreCase);
    std::string after = web::TextAfterMarker(text, marker, start, ignoreCase);
    Check(text.compare(0, before.size(), before) == 0);
    Check(after.size() <= text.size() &&
          text.compare(text.size() - after.size(), after.size(), after) == 0);
  }

  std::string normalized = web::NormalizeHeaderNames(text);
  // Normalizing never lengthens the text, and normalizing a second time changes nothing.
  Check(normalized.size() <= text.size());
  Check(web::NormalizeHeaderNames(normalized) == normalized);
  web::GetHeaderValue(text, marker);
  web::CapitalizeFirst(text);

  std::string sent = text;
  std::string received = other;
  std::string merged = web::MergeCookies(sent, received);
  // After the call, sent must equal the merged result returned.
  Check(sent == merged);
  web::CookieName(marker);

  web::TextArray characters;
  std::int32_t count = web::SplitCharacters(text, characters);
  // The returned count must match the pieces, and the pieces joined in order must give the text
  // back.
  Check(static_cast<std::size_t>(count) == characters.size());
  std::string joined;
  for (const std::string& piece : characters) joined += piece;
  Check(joined == text);
  web::DedupeSeparatedText(text, marker, true);
  web::DedupeSeparatedText(text, marker, false);
  web::FindInTextArray(characters, marker);

  // The wide bytes are the whole input after the four position bytes, 0x01 separators included,
  // and bit 0 of the start picks the flag for the other direction.
  text::Bytes wide(data + 4, data + size);
  web::WideBytesToAnsi(wide);
  web::AnsiToWideBytes(text, start & 1);
  return 0;
}
