#pragma once
// Whether a name taken from an archive stays inside the directory it is placed under.

#include "platform/win32/Types.h"

// False for a name that is absolute (begins with "\" or "/"), holds a colon (a drive, or a
// stream on a file system that has them) or has a ".." component, read both as the program's
// text (a double-byte character is never split) and in the file system's form. An empty or
// missing name stays inside.
bool IsContainedEntryName(LPCSTR name);
