#pragma once
// The frame's file services. Paths are Texts in which "\" and "/" both separate.

#include "platform/frame/Text.h"
#include "platform/win32/Types.h"

namespace frame {

// True when the system finds a directory entry of that name: a file or a folder, hidden or not.
bool FileExists(const Text& path);

// Creates or truncates the file and writes every byte; false when that fails.
bool WriteToFile(const Text& path, const Bytes& bytes);

// All attributes of the entry become `attributes` (FILE_ATTRIBUTE_*); false on failure.
bool SetFileAttributes(const Text& path, DWORD attributes);

// Makes one folder; false when it exists already or cannot be made.
bool CreateDirectory(const Text& path);

// Removes one file (not a folder); false on failure.
bool DeleteFile(const Text& path);

}  // namespace frame
