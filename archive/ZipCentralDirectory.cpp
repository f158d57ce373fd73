#include "archive/ZipCentralDirectory.h"

#include <algorithm>
#include <vector>

#include "archive/LittleEndian.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint64_t kCentralRecordSize = 46;
// An end record lies within the archive's last 65,535 bytes, behind which only its comment can
// follow.
constexpr uint64_t kSearchedTail = 0xffff;

bool ReadAt(ZipFileSource& source, uint64_t position, uint8_t* out, uint64_t size) {
  return source.Seek(position, ZLIB_FILEFUNC_SEEK_SET) == 0 && source.Read(out, size) == size;
}

// The last place in the archive's tail where the signature stands, or 0 when there is none: an
// archive cannot begin with its end record.
uint64_t FindFromEnd(const std::vector<uint8_t>& tail, uint64_t tailStart, uint32_t signature) {
  for (size_t at = tail.size() >= 4 ? tail.size() - 4 + 1 : 0; at-- > 0;) {
    if (ReadLe(tail.data() + at, 4) == signature) return at + tailStart;
  }
  return 0;
}

struct EndRecord {
  uint64_t position = 0;  // where the record lies; the directory ends there
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// The ZIP64 end record that a locator in the tail points to.
std::optional<EndRecord> Zip64End(ZipFileSource& source, uint64_t locator) {
  uint8_t bytes[56];
  if (!ReadAt(source, locator, bytes, 20)) return std::nullopt;
  if (ReadLe(bytes + 4, 4) != 0 || ReadLe(bytes + 16, 4) != 1) return std::nullopt;
  const uint64_t position = ReadLe(bytes + 8, 8);
  if (!ReadAt(source, position, bytes, sizeof bytes) || ReadLe(bytes, 4) != kZip64EndSignature) {
    return std::nullopt;
  }
  return EndRecord{position, ReadLe(bytes + 32, 8), ReadLe(bytes + 40, 8), ReadLe(bytes + 48, 8)};
}

std::optional<EndRecord> FindEndRecord(ZipFileSource& source) {
  if (source.Seek(0, ZLIB_FILEFUNC_SEEK_END) != 0) return std::nullopt;
  const uint64_t length = source.Tell();
  const uint64_t tailStart = length - std::min(length, kSearchedTail);
  std::vector<uint8_t> tail(static_cast<size_t>(length - tailStart));
  if (!ReadAt(source, tailStart, tail.data(), tail.size())) return std::nullopt;

  // A ZIP64 locator, where one leads to its record, takes the place of the end record.
  if (const uint64_t locator = FindFromEnd(tail, tailStart, kZip64LocatorSignature)) {
    if (auto end = Zip64End(source, locator)) return end;
  }
  const uint64_t at = FindFromEnd(tail, tailStart, kEndSignature);
  uint8_t bytes[22];
  if (at == 0 || !ReadAt(source, at, bytes, sizeof bytes)) return std::nullopt;
  return EndRecord{at, ReadLe(bytes + 10, 2), ReadLe(bytes + 12, 4), ReadLe(bytes + 16, 4)};
}

}  // namespace

std::optional<CentralDirectoryWalk> WalkCentralDirectory(ZipFileSource& source) {
  const std::optional<EndRecord> end = FindEndRecord(source);
  if (!end || end->offset > end->position || end->size > end->position - end->offset) {
    return std::nullopt;
  }
  // Bytes before the archive (a program it is appended to) move every recorded offset.
  const uint64_t before = end->position - end->offset - end->size;
  CentralDirectoryWalk walk;
  walk.recordedCount = end->count;
  walk.start = end->offset;
  uint64_t at = end->offset;
  const uint64_t stop = end->offset + end->size;
  uint8_t record[kCentralRecordSize];
  while (stop - at >= kCentralRecordSize && ReadAt(source, at + before, record, sizeof record) &&
         ReadLe(record, 4) == kCentralSignature) {
    const uint64_t length = kCentralRecordSize + ReadLe(record + 28, 2) + ReadLe(record + 30, 2) +
                            ReadLe(record + 32, 2);
    if (length > stop - at) break;
    at += length;
    ++walk.records;
  }
  walk.whole = at == stop;
  return walk;
}
