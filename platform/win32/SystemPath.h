#pragma once
#include <string>
#include <string_view>

// Turns a program path (a code page 936 Text in which "\" and "/" both separate) into the
// file system's form: UTF-8 with "/" separators. A double-byte character whose second byte
// is 0x5C stays one character.
//
// A Text that cannot be converted exactly (bytes code page 936 does not define, a character
// cut off at the end, a zero byte) answers an empty path, which no file has: every system
// call given it fails, so two different Texts never name one file. Callers that must tell
// that apart from a failing file answer it as an invalid name.
std::string ToSystemPath(std::string_view ansiPath);
