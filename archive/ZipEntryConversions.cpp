/*
 * Turns an entry's stored external attributes, DOS date-time and "UT" extra-field times into the
 * Windows attributes and FILETIMEs of its ZipEntryInfo; each time conversion answers a zero
 * FILETIME when it cannot convert.
 */
#include "archive/ZipEntryConversions.h"

#include <ctime>

#include "archive/LittleEndian.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/FileTime.h"

namespace {

constexpr uint32_t kUnixDirectoryType = 0x40000000;
constexpr uint32_t kUnixOwnerWrite = 0x00800000;
constexpr uint16_t kExtendedTimestampId = 0x5455;  // the bytes "UT"

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(ReadLe(p, 2)); }

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(ReadLe(p, 4)));
}

}  // namespace

// Starts from FILE_ATTRIBUTE_NORMAL and adds bits; for example, external 0 has neither directory
// bit and no owner-write bit, so it gives NORMAL | READONLY.
uint32_t AttributesFromExternal(uint32_t external) {
  uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
  if ((external & kUnixDirectoryType) != 0 || (external & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    attributes = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY;
  }
  if ((external & FILE_ATTRIBUTE_ARCHIVE) != 0) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if ((external & FILE_ATTRIBUTE_HIDDEN) != 0) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((external & FILE_ATTRIBUTE_READONLY) != 0 || (external & kUnixOwnerWrite) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if ((external & FILE_ATTRIBUTE_SYSTEM) != 0) attributes |= FILE_ATTRIBUTE_SYSTEM;
  return attributes;
}

FILETIME DosDateTimeToFileTimeUtc(uint32_t dosDateTime) {
  FILETIME time{};
  if (!DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16),
                             static_cast<WORD>(dosDateTime & 0xFFFF), &time)) {
    // A failed conversion gives zero instead of whatever the call left in the output.
    time = FILETIME{};
  }
  return time;
}

FILETIME UnixTimeToFileTime(int32_t seconds) {
  const time_t moment = seconds;
  std::tm fields{};
  FILETIME time{};
  // A moment that gmtime_r cannot break down gives the zero time.
  if (gmtime_r(&moment, &fields) == nullptr) return time;
  SYSTEMTIME system{};
  system.wYear = static_cast<WORD>(fields.tm_year + 1900);
  system.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  system.wDay = static_cast<WORD>(fields.tm_mday);
  system.wHour = static_cast<WORD>(fields.tm_hour);
  system.wMinute = static_cast<WORD>(fields.tm_min);
  system.wSecond = static_cast<WORD>(fields.tm_sec);
  if (!SystemTimeToFileTime(&system, &time)) time = FILETIME{};
  return time;
}

void ApplyExtendedTimestamp(const uint8_t* extra, size_t length, ZipEntryInfo& record) {
  if (extra == nullptr || length < 5) return;
  size_t at = 0;
  // Each block is a 2-byte id and a 2-byte size before its data; five bytes are needed so that a
  // UT block's flags byte can be read too.
  while (length - at >= 5) {
    const uint16_t id = ReadLe16(extra + at);
    const uint16_t size = ReadLe16(extra + at + 2);
    if (id != kExtendedTimestampId) {
      // Skips the whole block: one at 0 with size 8 moves on to 12, and a size running past the
      // field ends the search.
      at += 4 + static_cast<size_t>(size);
      if (at > length) return;
      continue;
    }
    const uint8_t flags = extra[at + 4];
    size_t field = at + 5;
    FILETIME* const targets[3] = {&record.lastWriteTime, &record.lastAccessTime,
                                  &record.creationTime};
    // Flag bits 0, 1 and 2 select the write, access and creation times, which follow the flags in
    // that order; flags 5 read the write time first and the creation time four bytes later.
    for (int bit = 0; bit < 3; ++bit) {
      if ((flags & (1u << bit)) == 0) continue;
      if (length - field < 4) return;
      *targets[bit] = UnixTimeToFileTime(ReadLe32(extra + field));
      field += 4;
    }
    return;
  }
}
