#pragma once
// The frame's file services. Paths are Texts in which "\" and "/" both separate.

#include "platform/text/Text.h"
#include "platform/win32/Types.h"

namespace frame {

// True when the system finds a directory entry of that name: a file or a folder, hidden or not.
bool FileExists(const text::Text& path);

// Puts a file of these bytes at the name, replacing whatever entry but a folder has it: the
// bytes go to a new temporary file beside it (as for WriteNewFile), which then takes the name,
// so that nothing that lay there (a link, a FIFO) is written through. False when that fails.
bool WriteToFile(const text::Text& path, const text::Bytes& bytes);

// Puts a file where no entry of that name exists, whole or not at all, so that a later test
// for the name never finds half a file: the bytes go to a temporary file beside it (the name,
// the writing process's mark and ".partial"), which gets `attributes` (0: none) and is then
// moved to the name, unless an entry of that name has appeared meanwhile, which is left as it
// is. The temporary file is locked while it is written, where the file system has locks.
// False when nothing was put in place; the temporary file is then gone as well.
bool WriteNewFile(const text::Text& path, const text::Bytes& bytes, DWORD attributes);

// Removes the temporary files that WriteNewFile of `path` left when a process ended on the
// way, and none that another process is still writing: a file that is locked is left, and
// where the file system has no locks, so is one whose writer cannot be known to have ended.
// False when there was none to remove.
bool RemoveUnfinishedFile(const text::Text& path);

// True when the entry is a regular file (no link, FIFO or folder) that this process can rename
// within its folder: the folder may be written and, where it keeps its files to their owners
// (the sticky bit), the file or the folder is this user's own, or the user is the superuser.
bool CanRenameInItsFolder(const text::Text& path);

// All attributes of the entry become `attributes` (FILE_ATTRIBUTE_*); false on failure.
bool SetFileAttributes(const text::Text& path, DWORD attributes);

// Makes one folder; false when it exists already or cannot be made.
bool CreateDirectory(const text::Text& path);

// Removes one file (not a folder); false on failure.
bool DeleteFile(const text::Text& path);

}  // namespace frame
