#pragma once
// Files through handles, with the system's calling contract. Paths are code page 936 texts
// in which "\" and "/" both separate (see SystemPath.h). A handle that is null, stale or
// closed is answered with an error, never a crash; handle values are never reused.
//
// Sharing is enforced within this process, by device and inode: a file open through a handle
// without FILE_SHARE_WRITE cannot be opened for writing or truncated elsewhere, and one open
// without FILE_SHARE_DELETE cannot be renamed or replaced. The image of a running program and a
// library a process has loaded are in use, as on the system (RunningImages.h): they cannot be
// opened for writing, replaced or deleted (ERROR_SHARING_VIOLATION). A file without write
// permission counts as read-only, also for the superuser: it cannot be opened for writing, replaced
// or deleted. A path that has no exact system form (see SystemPath.h) is an invalid name. Failing
// calls set the thread's last error.

#include <cstdint>

#include "platform/base/HandleOwners.h"
#include "platform/win32/Types.h"

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

constexpr DWORD MAX_PATH = 260;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

// Last-error codes the file calls set.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Opens or creates a regular file. An existing name that is no regular file (a directory, a
// link, a FIFO, a device) is refused with ERROR_ACCESS_DENIED: a link is never followed and the
// others never opened. Paths of MAX_PATH bytes or more are refused.
// A file that the call creates, or replaces with CREATE_ALWAYS, receives the read-only,
// hidden, system and archive bits of dwFlagsAndAttributes; the new handle may write to it
// even when it is read-only. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads up to nNumberOfBytesToRead bytes; fewer only at the end of the file. lpOverlapped
// must be null.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              LPVOID lpOverlapped);
// Writes all bytes or fails. lpOverlapped must be null.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, LPVOID lpOverlapped);
BOOL CloseHandle(HANDLE hObject);
// Returns once the file's data written through the handle, and what is needed to read them
// back, are on the disk. FALSE when the disk reports a failure.
BOOL FlushFileBuffers(HANDLE hFile);
// Starts writing the file's data to the disk without waiting, so that a flush later finds
// little left to do. Only a hint: nothing is reported.
void StartFlushFileBuffers(HANDLE hFile);
// FlushFileBuffers for each of the `count` files together, at the cost of about one flush of
// each file system they lie on: many small files cost one journal commit, not one each.
// FALSE when a flush fails.
BOOL FlushFileBuffersTogether(const HANDLE* files, DWORD count);
// Owner of a handle the file layer gave out: closes it with CloseHandle.
using OwnedFileHandle = OwnedHandle<void, CloseHandle>;

// A new file without a name, in the directory lpDirectoryName, open for writing and shared
// with nobody. It takes a name only through NameUnnamedFile; until then no other program sees
// it, and closing its handle (or the end of the process, however it ends) removes it. It
// receives the read-only, hidden, system and archive bits of dwFlagsAndAttributes, which it
// keeps when it is named. Fails with ERROR_NOT_SUPPORTED where the
// file system or the process cannot make such files; a named file serves then.
HANDLE CreateUnnamedFile(LPCSTR lpDirectoryName, DWORD dwFlagsAndAttributes);
// Gives the file that CreateUnnamedFile made the name lpFileName, in its own directory's file
// system, in one step: the name appears with the whole file or not at all. An existing name
// is never replaced (ERROR_ALREADY_EXISTS). The handle stays open; the name stays after it
// is closed.
BOOL NameUnnamedFile(HANDLE hFile, LPCSTR lpFileName);
// FILE_TYPE_DISK for a regular file; FILE_TYPE_UNKNOWN for an invalid handle.
DWORD GetFileType(HANDLE hFile);
// Moves the file position shared by the handle and its duplicates; answers the low 32 bits
// of the new position (the high ones through lpDistanceToMoveHigh when given), or
// INVALID_SET_FILE_POINTER on failure.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);
// Last-access and last-write times are applied; a null time, or a time of 0, leaves that time
// as it is. The file system keeps no creation time that could be set, so lpCreationTime is
// accepted and has no effect.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);

// The pseudo-handle of this process; only this process's handles can be duplicated.
HANDLE GetCurrentProcess();
// A second handle to the same open file, sharing its position. Only DUPLICATE_SAME_ACCESS
// is supported.
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                     DWORD dwOptions);

// Deletes a file; fails for a directory and for a read-only file.
BOOL DeleteFileA(LPCSTR lpFileName);

// Renames a file (never a directory) within its file system. With MOVEFILE_REPLACE_EXISTING
// an existing file of the new name is replaced in one step, unless it is read-only or open
// without FILE_SHARE_DELETE; without the flag an existing name fails with
// ERROR_ALREADY_EXISTS. A program that has the old file mapped keeps its mapping.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);

// The calling thread's last error, as the failing calls above set it.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
