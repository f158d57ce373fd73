#pragma once
// The 300-byte description of one archive entry, and the unzip-to-file layer's result codes
// and source and target kinds.

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

struct ZipEntryInfo {
  // The entry's number from 0; after a query with index -1, the number of entries.
  int32_t index;
  // The stored name, zero-terminated, its bytes and separators as the archive has them.
  char name[260];
  // Windows file attributes derived from the entry's external attributes.
  uint32_t attributes;
  FILETIME lastAccessTime;
  FILETIME creationTime;
  FILETIME lastWriteTime;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};
static_assert(sizeof(ZipEntryInfo) == 300);
static_assert(offsetof(ZipEntryInfo, attributes) == 264);
static_assert(offsetof(ZipEntryInfo, uncompressedSize) == 296);

// Where an archive is read from and where an entry is written to.
enum ZipKind : int32_t {
  kZipKindHandle = 1,  // a file handle that the caller opened
  kZipKindPath = 2,    // the file named by a path
  kZipKindMemory = 3,  // a memory block of a given length
};

enum ZipResult : uint32_t {
  kZipOk = 0,
  kZipHandleNotDuplicated = 0x100,
  kZipFileNotOpened = 0x200,
  kZipDataFailed = 0x400,
  kZipMorePieces = 0x600,
  kZipHeaderMismatch = 0x700,
  kZipExtraFieldUnreadable = 0x800,
  kZipNameNotConvertible = 0x900,  // a name stored as UTF-8 that code page 936 cannot hold
  kZipDirectoryMismatch = 0xA00,   // the end record's count and the central directory disagree
  kZipBadArgument = 0x10000,
  kZipNotAnArchive = 0x80000,
  kZipReaderBusy = 0x1000000,
  kZipSourceNotDisk = 0x2000000,
  kZipMemoryFailed = 0x5000000,
};
