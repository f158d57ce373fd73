#pragma once

#include "platform/win32/Types.h"

// Makes the directories of a relative path under a root that ends in "\", outermost first:
// for a/b/c the root followed by a, then a/b, then a/b/c. Existing directories are no error.
// Nothing is made for a missing or empty path, for a path that would leave the root (see
// IsContainedEntryName), or for a directory name of 260 bytes or more.
void CreateDirectoriesUnderRoot(LPCSTR root, LPCSTR path);

// Position (from 0) of the last "/" or "\" of a text, with double-byte characters kept whole;
// -1 when there is none.
int FindLastSeparator(LPCSTR text);
