#pragma once
// Path routines of the extraction worker. Paths are code page 936 texts.

#include <cstdint>

#include "archive/DbcsString.h"
#include "platform/win32/Types.h"

// Appends "\" unless the last character already is "\"; an empty text becomes "\". 1.
int32_t EnsureTrailingBackslash(DbcsString& text);

// Every byte "/" becomes "\" (in code page 936 "/" is never the second byte of a character). 1.
int32_t SlashesToBackslashes(LPSTR text);

// Recursive flag 0 makes the one directory; any other value makes every missing level,
// outermost first, and stops at the first that cannot be made. Both "\" and "/" separate
// levels; a double-byte character whose second byte is 0x5C is not a separator. Non-zero on
// success (a directory that exists already counts as made in the recursive form).
int32_t CreateDirectoryPath(LPCSTR path, int32_t recursive);
