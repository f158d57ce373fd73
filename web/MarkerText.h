#pragma once
// The part of a text before or after a marker. Each searches from its own side by default:
// TextBeforeMarker takes the first occurrence and TextAfterMarker the last.
//
// TextBeforeMarker, start >= 0: the first occurrence at or after byte `start` (0 and 1 both
// mean the first byte). start < 0: the last occurrence inside the first L - k bytes, where
// k = -start except that -1 counts as 0.
// TextAfterMarker, start >= 0: the last occurrence inside the first L - start bytes.
// start < 0: the first occurrence at or after byte -start.
// A match lies wholly inside the searched part; an empty marker is found at the first byte
// whenever that part is not empty. Not found gives an empty text.

#include "platform/text/Text.h"

namespace web {

text::Text TextBeforeMarker(const text::Text& text, const text::Text& marker, int start = 0,
                            bool ignoreCase = false);
text::Text TextAfterMarker(const text::Text& text, const text::Text& marker, int start = 0,
                           bool ignoreCase = false);

}  // namespace web
