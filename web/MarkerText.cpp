/*
 * Cuts a text before or after an occurrence of a marker, with positions counted from 1. The sign
 * of start chooses the helper: FirstFrom finds the first occurrence from a given byte, and
 * LastWithin finds the last one inside a leading part. The two public routines map the signs to
 * these helpers in opposite ways.
 */
#include "web/MarkerText.h"

#include <cstdint>
#include <string_view>

namespace web {

namespace {

constexpr int kNotFound = -1;

// Position of the first occurrence at or after byte `from` (from 1).
int FirstFrom(std::string_view text, std::string_view marker, std::int64_t from, bool ignoreCase) {
  if (from < 1) from = 1;
  if (from > static_cast<std::int64_t>(text.size())) return kNotFound;
  // An empty marker is found at byte 1, so the text before it is empty and the text after it is
  // whole.
  if (marker.empty()) return 1;
  return text::FindText(text, marker, static_cast<int>(from), ignoreCase);
}

// Position of the last occurrence lying wholly inside the first `length` bytes.
int LastWithin(std::string_view text, std::string_view marker, std::int64_t length,
               bool ignoreCase) {
  if (length <= 0) return kNotFound;
  if (marker.empty()) return 1;
  std::string_view part = text.substr(0, static_cast<std::size_t>(length));
  int last = kNotFound;
  for (int found = text::FindText(part, marker, 1, ignoreCase); found != kNotFound;) {
    last = found;
    // Step over the whole character so that the next search starts on a character too.
    int width = static_cast<unsigned char>(part[found - 1]) >= 0x80 ? 2 : 1;
    found = text::FindText(part, marker, found + width, ignoreCase);
  }
  return last;
}

}  // namespace

text::Text TextBeforeMarker(const text::Text& text, const text::Text& marker, int start,
                            bool ignoreCase) {
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  int found;
  if (start >= 0) {
    found = FirstFrom(text, marker, start, ignoreCase);
  } else {
    // -1 searches the whole text, and any lower start leaves off that many final bytes: -3 on a
    // 10-byte text searches the first 7.
    std::int64_t cut = start == -1 ? 0 : -static_cast<std::int64_t>(start);
    found = LastWithin(text, marker, length - cut, ignoreCase);
  }
  if (found == kNotFound) return {};
  return text.substr(0, static_cast<std::size_t>(found) - 1);
}

text::Text TextAfterMarker(const text::Text& text, const text::Text& marker, int start,
                           bool ignoreCase) {
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  int found;
  if (start >= 0) {
    // Start 0 takes the last occurrence anywhere: "a: b: c" with ": " finds byte 5 and answers
    // "c".
    found = LastWithin(text, marker, length - start, ignoreCase);
  } else {
    // A negative start searches forward from byte -start.
    found = FirstFrom(text, marker, -static_cast<std::int64_t>(start), ignoreCase);
  }
  if (found == kNotFound) return {};
  return text.substr(static_cast<std::size_t>(found) - 1 + marker.size());
}

}  // namespace web
