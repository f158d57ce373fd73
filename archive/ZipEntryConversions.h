#pragma once
// How an entry's stored attributes and time stamps become Windows attributes and file times.

#include <cstddef>
#include <cstdint>

#include "archive/ZipEntryInfo.h"
#include "platform/win32/Types.h"

// Windows attributes from the 32-bit external attributes: the DOS bits of the lower half and
// the Unix type and owner-write bits of the upper half.
uint32_t AttributesFromExternal(uint32_t external);

// The DOS date (upper 16 bits) and time (lower 16 bits), taken as a UTC moment. Fields that
// name no valid moment give the file time 0, which leaves a file's time as it is.
FILETIME DosDateTimeToFileTimeUtc(uint32_t dosDateTime);

// The file time of a moment counted in seconds since 1970-01-01 00:00:00 UTC.
FILETIME UnixTimeToFileTime(int32_t seconds);

// Replaces the record's times by those of the first "UT" (extended time stamp) block of a
// local extra field. Nothing outside the field is read; a time cut off by the field's end is
// not taken.
void ApplyExtendedTimestamp(const uint8_t* extra, size_t length, ZipEntryInfo& record);
