#pragma once
// The bytes of an archive as minizip reads them: a file reached through a handle, or a memory
// block. The reader owns its source; minizip only borrows it through the function table.

#include <cstdint>
#include <memory>

#include "archive/ZipEntryInfo.h"
#include "platform/win32/Types.h"

extern "C" {
#include <ioapi.h>
}

class ZipFileSource {
 public:
  virtual ~ZipFileSource() = default;
  // Bytes copied to `buffer`; fewer than `size` at the end or on a failure.
  virtual uint64_t Read(void* buffer, uint64_t size) = 0;
  virtual uint64_t Tell() const = 0;
  // 0 on success, -1 when the position cannot be reached.
  virtual long Seek(uint64_t offset, int origin) = 0;

  // The function table that hands this source to minizip as its "file name".
  static zlib_filefunc64_def FunctionTable();
};

// Opens the source of a kind: 1 reads through a duplicate of the caller's disk-file handle
// from its present position on; 2 opens the file named by the path for reading; 3 reads the
// caller's memory block of `length` bytes. On failure `result` holds the code and the answer
// is null.
std::unique_ptr<ZipFileSource> OpenZipFileSource(const void* source, uint32_t length, int32_t kind,
                                                 uint32_t& result);
