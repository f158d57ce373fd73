#pragma once
// Private to the "VBScript.RegExp" object: its patterns in PCRE2's terms. The component's
// syntax is JavaScript-style: case folds by Unicode, "\w" and "\d" are ASCII, "." stops at a
// line end (CR, LF, U+2028, U+2029), "^" and "$" see line ends only in multi-line mode, and
// "\v" is the vertical tab.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Surrogates.h"

namespace com {

// The pattern in PCRE2's syntax for compiling with PcreOptions and the LF newline convention.
std::u16string PcrePattern(std::u16string_view pattern, bool multiline);

// PCRE2's compile options for the component's matching.
std::uint32_t PcreOptions(bool ignoreCase);

}  // namespace com
