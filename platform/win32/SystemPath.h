#pragma once
#include <string>
#include <string_view>

// Turns a program path (a code page 936 Text in which "\" and "/" both separate) into the
// file system's form: UTF-8 with "/" separators. A double-byte character whose second byte
// is 0x5C stays one character.
std::string ToSystemPath(std::string_view ansiPath);
