#pragma once
#include <string_view>

#include "platform/text/Text.h"

namespace text {

// The text between the first occurrence of `startMarker` at or after `startPosition` and the
// next occurrence of `endMarker` after it; empty when either is missing. "#引号" in a marker
// stands for a double quote.
Text TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int startPosition = 0, bool ignoreCase = false);

}  // namespace text
