#pragma once
// The text layer's services. A Text is a byte string in the ANSI code page (936); positions
// count bytes from 1 and a search that finds nothing answers -1. Searches and splits follow
// one character rule: a byte of 0x80 or above begins a two-byte character, and a marker is
// only matched where a character begins.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

using Text = std::string;
using Bytes = std::vector<std::uint8_t>;

// Position of the first match of `marker` at or after byte `start` (below 1 means 1), or -1.
// With ignoreCase only A-Z and a-z compare equal to their other case (the second byte of a
// double-byte character is compared exactly). An empty marker is found at position 1 when a
// byte lies at or after `start`.
int FindText(std::string_view text, std::string_view marker, int start = 1,
             bool ignoreCase = false);

// Pieces between separators, in order; adjacent separators or a leading one give an empty
// piece, a trailing one gives no empty last piece, an empty text gives no pieces.
std::vector<Text> SplitText(std::string_view text, std::string_view separator);

// Removes 0x20 and the full-width blank A1 A1 at both ends, nothing else.
Text TrimText(std::string_view text);

// Exact byte equality; an empty text equals a missing one.
bool TextEquals(std::string_view a, std::string_view b);

// Changes only a to z.
Text UpperText(std::string_view text);

// Every non-overlapping occurrence, found left to right by FindText's rule, replaced.
Text ReplaceAll(std::string_view text, std::string_view what, std::string_view with,
                bool ignoreCase = false);

// Byte-wise parts: the first n, n from position `start` (from 1), the last n.
Text LeftText(std::string_view text, int n);
Text MidText(std::string_view text, int start, int n);
Text RightText(std::string_view text, int n);

// `count` bytes from position `start` (from 1) replaced by `with`; a run past the end is
// cut at the end.
Text ReplaceRange(std::string_view text, int start, int count, std::string_view with);

Text JoinTexts(const std::vector<Text>& pieces, std::string_view separator = {});

// The bytes up to the first zero byte, or all of them when none is zero.
Text BytesToText(const Bytes& bytes);
Bytes TextToBytes(std::string_view text);

}  // namespace text
