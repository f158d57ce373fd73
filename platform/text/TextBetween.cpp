#include "platform/text/TextBetween.h"

namespace {

// "#引号" stands for a double quote in a marker.
frame::Text ExpandQuotes(std::string_view marker) {
  return frame::ReplaceAll(marker, "#引号", "\"");
}

}  // namespace

frame::Text TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, int startPosition, bool ignoreCase) {
  const frame::Text start = ExpandQuotes(startMarker);
  const frame::Text end = ExpandQuotes(endMarker);
  int startFound = frame::FindText(text, start, startPosition, ignoreCase);
  if (startFound < 0) return frame::Text();
  int contentStart = startFound + static_cast<int>(start.size());
  int endFound = frame::FindText(text, end, contentStart, ignoreCase);
  if (endFound < 0) return frame::Text();
  return frame::MidText(text, contentStart, endFound - contentStart);
}
