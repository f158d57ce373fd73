#pragma once
// File attributes as the system keeps them. Read-only is the absence of every write
// permission bit; hidden, system and archive live in the user.DOSATTRIB extended
// attribute where the file system has one (as text such as "0x22"; without extended
// attributes they are not kept and the call still succeeds). A directory's read-only mark
// lives in user.DOSATTRIB too, so it never stops writing into the directory.

#include "platform/win32/Types.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// INVALID_FILE_ATTRIBUTES when the entry does not exist.
DWORD GetFileAttributesA(LPCSTR lpFileName);
// Replaces all attributes of the entry itself, never of what a link at the name leads to; a
// link keeps none here (0). FILE_ATTRIBUTE_NORMAL clears them. 0 on failure.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

// Gives a new regular file, open as `fd` and possibly without a name yet, the hidden, system
// and archive marks of dwFileAttributes, kept as SetFileAttributesA keeps them; the read-only
// mark is the file's mode, set when it is made. 0 on failure.
BOOL SetNewFileMarks(int fd, DWORD dwFileAttributes);
