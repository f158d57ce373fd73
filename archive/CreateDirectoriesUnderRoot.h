#pragma once

#include <string>
#include <unordered_set>

#include "platform/win32/Types.h"

// The paths under one root whose directories were made already.
using MadeDirectories = std::unordered_set<std::string>;

// Makes the directories of a relative path under a root that ends in "\", outermost first:
// for a/b/c the root followed by a, then a/b, then a/b/c. Existing directories are no error.
// Nothing is made for a missing or empty path, for a path that would leave the root (see
// IsContainedEntryName), or for a directory name of 260 bytes or more. A path found in `made`
// is passed over with all the levels above it, and every path tried is added: the entries of
// one folder then make it and its parents once, not once each.
void CreateDirectoriesUnderRoot(LPCSTR root, LPCSTR path, MadeDirectories& made);

// Position (from 0) of the last "/" or "\" of a text, with double-byte characters kept whole;
// -1 when there is none.
int FindLastSeparator(LPCSTR text);
