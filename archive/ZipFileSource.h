#pragma once
// The bytes of an archive as minizip reads them: a file reached through a handle, or a memory
// block. The reader owns its source; minizip only borrows it through the function table.

#include <cstdint>
#include <memory>
#include <optional>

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
  uint64_t Tell() const { return position_; }
  // Moves from the start, the present position or the end (ZLIB_FILEFUNC_SEEK_*); 0 on
  // success, -1 when the position cannot be reached.
  long Seek(uint64_t offset, int origin);

  // The function table that hands this source to minizip as its "file name".
  static zlib_filefunc64_def FunctionTable();

 protected:
  // The source's length in bytes; nullopt when it cannot be told.
  virtual std::optional<uint64_t> Length() = 0;
  // The furthest position a seek may reach; nullopt for none.
  virtual std::optional<uint64_t> LastPosition() const = 0;

  uint64_t position_ = 0;  // from the source's start
};

// Opens the source of a kind: 1 reads through a duplicate of the caller's disk-file handle
// from its present position on; 2 opens the file named by the path for reading; 3 reads the
// caller's memory block of `length` bytes. On failure `result` holds the code and the answer
// is null.
std::unique_ptr<ZipFileSource> OpenZipFileSource(const void* source, uint32_t length, int32_t kind,
                                                 uint32_t& result);
