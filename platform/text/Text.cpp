/*
 * Implements the Text services on plain byte strings. Find walks one character at a time, two
 * bytes after any byte of 0x80 or above, and tries MatchesAt only at those starts, so FindText,
 * SplitText and ReplaceAll never match a marker that begins on a trail byte. Positions from 1
 * become offsets through StartOffset, while the part and range calls count bytes without that
 * walk.
 */
#include "platform/text/Text.h"

#include <algorithm>

#include "platform/base/AsciiCase.h"

namespace text {
namespace {

bool IsLeadByte(unsigned char b) { return b >= 0x80; }

// Compares the marker at a character start; the second byte of a double-byte character is
// compared exactly, as it is no letter.
bool MatchesAt(std::string_view text, size_t at, std::string_view marker, bool ignoreCase) {
  // Callers pass a character start below text.size(), so the subtraction cannot wrap.
  if (text.size() - at < marker.size()) return false;
  bool trail = false;
  for (size_t i = 0; i < marker.size(); ++i) {
    auto t = static_cast<unsigned char>(text[at + i]);
    auto m = static_cast<unsigned char>(marker[i]);
    bool equal = (ignoreCase && !trail)
                     ? AsciiLower(static_cast<char>(t)) == AsciiLower(static_cast<char>(m))
                     : t == m;
    if (!equal) return false;
    // After a byte of 0x80 or above the next byte is a trail and compares exactly; trail then
    // resets, so case folding returns on the byte after.
    trail = !trail && IsLeadByte(t);
  }
  return true;
}

// Zero-based offset of the match, or npos.
size_t Find(std::string_view text, std::string_view marker, size_t from, bool ignoreCase) {
  if (from >= text.size()) return std::string_view::npos;
  if (marker.empty()) return 0;
  size_t pos = from;
  while (pos < text.size()) {
    bool lead = IsLeadByte(static_cast<unsigned char>(text[pos]));
    // A lead byte in the last place cannot start a whole character, so the scan ends without
    // trying it.
    if (lead && pos + 1 >= text.size()) return std::string_view::npos;
    if (MatchesAt(text, pos, marker, ignoreCase)) return pos;
    pos += lead ? 2 : 1;
  }
  return std::string_view::npos;
}

// Position 1 and anything below map to offset 0: StartOffset(0) and StartOffset(-3) give 0,
// StartOffset(5) gives 4.
size_t StartOffset(int start) { return start < 1 ? 0 : static_cast<size_t>(start) - 1; }

}  // namespace

int FindText(std::string_view text, std::string_view marker, int start, bool ignoreCase) {
  size_t found = Find(text, marker, StartOffset(start), ignoreCase);
  return found == std::string_view::npos ? -1 : static_cast<int>(found) + 1;
}

std::vector<Text> SplitText(std::string_view text, std::string_view separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t pos = 0;
  // Each piece ends at the next separator and the scan resumes after it; a separator that ends the
  // text leaves pos at the end, so "a,b," gives "a" and "b" while ",a" gives "" and "a".
  while (pos < text.size()) {
    size_t found = Find(text, separator, pos, false);
    if (found == std::string_view::npos) {
      pieces.emplace_back(text.substr(pos));
      break;
    }
    pieces.emplace_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
  return pieces;
}

Text TrimText(std::string_view text) {
  // Walk characters from the front so that A1 A1 is only taken where it is a whole character.
  size_t begin = 0;
  size_t end = 0;
  bool inBlankRun = true;
  size_t pos = 0;
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    size_t width = (IsLeadByte(b) && pos + 1 < text.size()) ? 2 : 1;
    bool blank =
        b == 0x20 || (width == 2 && b == 0xA1 && static_cast<unsigned char>(text[pos + 1]) == 0xA1);
    if (!blank) {
      if (inBlankRun) begin = pos;
      inBlankRun = false;
      end = pos + width;
    }
    pos += width;
  }
  // Still in the blank run means no other character was seen, which covers the empty text too.
  if (inBlankRun) return Text();
  return Text(text.substr(begin, end - begin));
}

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

Text UpperText(std::string_view text) {
  Text out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    if (IsLeadByte(b)) {
      ++i;  // the second byte of a double-byte character is no letter
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

Text ReplaceAll(std::string_view text, std::string_view what, std::string_view with,
                bool ignoreCase) {
  if (what.empty()) return Text(text);
  Text out;
  out.reserve(text.size());
  size_t pos = 0;
  // Matches are taken left to right and the scan resumes after each, so replacing "aa" with "b" in
  // "aaa" gives "ba".
  while (pos < text.size()) {
    size_t found = Find(text, what, pos, ignoreCase);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos));
    out.append(with);
    pos = found + what.size();
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

Text LeftText(std::string_view text, int n) {
  if (n <= 0) return Text();
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text MidText(std::string_view text, int start, int n) {
  size_t from = StartOffset(start);
  // MidText("abcdef", 3, 2) is "cd"; substr clips a count past the end, and a start past the end
  // answers empty text.
  if (n <= 0 || from >= text.size()) return Text();
  return Text(text.substr(from, static_cast<size_t>(n)));
}

Text RightText(std::string_view text, int n) {
  if (n <= 0) return Text();
  size_t count = std::min(text.size(), static_cast<size_t>(n));
  return Text(text.substr(text.size() - count));
}

Text ReplaceRange(std::string_view text, int start, int count, std::string_view with) {
  // ReplaceRange("abcdef", 2, 3, "X") keeps "a", drops "bcd" and gives "aXef"; a start past the
  // end puts with after the whole text.
  size_t from = std::min(StartOffset(start), text.size());
  size_t cut = count <= 0 ? 0 : std::min(static_cast<size_t>(count), text.size() - from);
  Text out;
  out.reserve(text.size() - cut + with.size());
  out.append(text.substr(0, from));
  out.append(with);
  out.append(text.substr(from + cut));
  return out;
}

Text JoinTexts(const std::vector<Text>& pieces, std::string_view separator) {
  Text out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

Text BytesToText(const Bytes& bytes) {
  auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return Text(bytes.begin(), zero);
}

Bytes TextToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace text
