#pragma once
// Routines over header texts: lines separated by CR LF, each a name before its first ":"
// and the value from that colon on.

#include "platform/text/Text.h"

namespace web {

// The text with its first byte upper-cased when that byte is a letter a-z.
text::Text CapitalizeFirst(const text::Text& text);

// Lines without a colon and empty lines dropped; in each remaining line the first byte of
// every "-"-separated piece of the name upper-cased; the lines joined by CR LF, with none
// after the last.
text::Text NormalizeHeaderNames(const text::Text& headers);

// The value in the first line that begins with `name` (case-sensitive): the bytes after the
// last name + ": " in that line, or an empty text when that line lacks it. Later lines are
// not looked at.
text::Text GetHeaderValue(const text::Text& headers, const text::Text& name);

}  // namespace web
