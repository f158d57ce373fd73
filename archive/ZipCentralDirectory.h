#pragma once
// The central directory of an archive as its end records describe it, walked record by record:
// the count that the end record gives, and the records that the directory really holds.

#include <cstdint>
#include <optional>

#include "archive/ZipFileSource.h"

struct CentralDirectoryWalk {
  // The number of entries that the end record (or the ZIP64 end record) gives.
  uint64_t recordedCount = 0;
  // The records found from the directory's start, each lying whole within its stated size.
  uint64_t records = 0;
  // The records fill the stated size exactly: no bytes are left that are not a record.
  bool whole = false;
  // Where the first record lies, counted as minizip counts it (from the archive's own start,
  // past any bytes before the archive).
  uint64_t start = 0;
};

// Finds the end records as minizip does, so that both read the same directory; nullopt when
// there is none that can be read.
std::optional<CentralDirectoryWalk> WalkCentralDirectory(ZipFileSource& source);
