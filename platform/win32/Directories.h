#pragma once
// Directories with the system's calling contract; paths as in Files.h.

#include "platform/win32/Files.h"
#include "platform/win32/Types.h"

// Makes one directory; fails when it exists, when its parent is missing, and for paths of
// MAX_PATH bytes or more. A trailing separator is allowed.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Copies the current directory (code page 936, no trailing separator) into lpBuffer and
// answers its length without the terminator; when nBufferLength is too small, answers the
// size needed including the terminator and copies nothing. 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// Returns once everything written in the file system that holds the directory lpPathName is on
// the disk: file data, names made and removed, attributes, as flushing the volume's handle
// does. FALSE when the directory cannot be opened or the disk reports a failure.
BOOL FlushVolumeOfDirectory(LPCSTR lpPathName);
