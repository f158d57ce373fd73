#pragma once
// Conversions into file times: 100-nanosecond intervals since 1601-01-01 00:00:00.

#include "platform/win32/Types.h"

// The MS-DOS date (bits 9-15 year since 1980, 5-8 month, 0-4 day) and time (bits 11-15 hour,
// 5-10 minute, 0-4 seconds divided by 2), taken as they stand. FALSE for fields that name no
// valid moment.
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, FILETIME* lpFileTime);
// wDayOfWeek is not read. FALSE for fields out of range (years 1601 to 30827).
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);
