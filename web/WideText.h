#pragma once
// Conversions between the program's code page 936 texts and the UTF-16 little-endian byte
// buffers the HTTP client takes and gives, always in code page 936 whatever the system's
// ANSI code page is.

#include <cstdint>

#include "platform/text/Text.h"

namespace web {

// The text as UTF-16 code units with one zero unit at the end (left off with noTerminator);
// an empty text gives an empty buffer either way.
text::Bytes AnsiToWideBytes(const text::Text& text, bool noTerminator = false);

// The code units of the buffer (an odd last byte is ignored) as a text, which ends before
// the first zero byte the conversion gives.
text::Text WideBytesToAnsi(const text::Bytes& wide);

// The first byte, or null when there is none; nothing is copied.
char* TextAddress(text::Text& text);
std::uint8_t* BytesAddress(text::Bytes& bytes);

}  // namespace web
