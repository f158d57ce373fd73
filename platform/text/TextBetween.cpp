/*
 * Finds the start marker, then the end marker from the byte after it, and returns what lies
 * between through MidText.
 */
#include "platform/text/TextBetween.h"

namespace text {

namespace {

// "#引号" stands for a double quote in a marker.
Text ExpandQuotes(std::string_view marker) { return ReplaceAll(marker, "#引号", "\""); }

}  // namespace

Text TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int startPosition, bool ignoreCase) {
  const Text start = ExpandQuotes(startMarker);
  const Text end = ExpandQuotes(endMarker);
  int startFound = FindText(text, start, startPosition, ignoreCase);
  if (startFound < 0) return Text();
  // In "<a>x</a>" with "<a>" and "</a>": start found at 1, content at 4, end found at 5, so one
  // byte, "x".
  int contentStart = startFound + static_cast<int>(start.size());
  int endFound = FindText(text, end, contentStart, ignoreCase);
  if (endFound < 0) return Text();
  return MidText(text, contentStart, endFound - contentStart);
}

}  // namespace text
