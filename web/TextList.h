#pragma once
// Lists of texts: cutting a text into characters, finding an element, dropping repeats.

#include <cstdint>
#include <vector>

#include "platform/text/Text.h"

namespace web {

using TextArray = std::vector<text::Text>;

// Replaces the array's elements by the characters of the text and answers their number.
// Before the last byte, a byte 0x81-0xFF takes the next byte with it and CR LF stays
// together; every other byte, 0x80 and the last byte among them, stands alone.
std::int32_t SplitCharacters(const text::Text& text, TextArray& characters);

// Position (from 1) of the first element equal to the text, or -1.
std::int32_t FindInTextArray(const TextArray& array, const text::Text& text);

// The items, each kept at its first occurrence, joined by the separator. Items are the
// pieces between separators, or with bySeparator false the characters of the text.
text::Text DedupeSeparatedText(const text::Text& text, const text::Text& separator,
                               bool bySeparator);

}  // namespace web
