/*
 * Builds file times from calendar fields. The MS-DOS and SYSTEMTIME forms are unpacked into one
 * checker that rejects impossible dates. It then counts days from 1970 with the proleptic
 * Gregorian calendar, shifts the count to 1601 and scales it to 100-nanosecond ticks.
 */
#include "platform/win32/FileTime.h"

#include <cstdint>

namespace {

// Ten million ticks of 100 nanoseconds make one second.
constexpr int64_t kTicksPerSecond = 10000000;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysBeforeUnixEpoch = 134774;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already lie in 1 to 12; FieldsToFileTime checks it before calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // The year is counted from March, so February's leap day falls at the end. 146097 is the number
  // of days in 400 Gregorian years. Tracing 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear
  // 306 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

BOOL FieldsToFileTime(int year, int month, int day, int hour, int minute, int second,
                      int milliseconds, FILETIME* out) {
  // Hour, minute and second have no lower bound here; both callers pass values that cannot be
  // negative.
  if (out == nullptr || year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59 ||
      milliseconds > 999) {
    return FALSE;
  }
  const int64_t days = DaysFromCivil(year, month, day) + kDaysBeforeUnixEpoch;
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  // 1601-01-01 gives 0 days and 0 ticks; each second adds 10000000 ticks and each millisecond adds
  // 10000.
  const auto ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + milliseconds * 10000LL);
  out->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

}  // namespace

BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, FILETIME* lpFileTime) {
  // A date of 0x21 is year 1980 + 0, month (0x21 >> 5) & 0x0F = 1 and day 0x21 & 0x1F = 1, which
  // is 1980-01-01. A zero day or month is refused as invalid.
  return FieldsToFileTime(1980 + (wFatDate >> 9), (wFatDate >> 5) & 0x0F, wFatDate & 0x1F,
                          wFatTime >> 11, (wFatTime >> 5) & 0x3F, (wFatTime & 0x1F) * 2, 0,
                          lpFileTime);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime) {
  if (lpSystemTime == nullptr) return FALSE;
  return FieldsToFileTime(lpSystemTime->wYear, lpSystemTime->wMonth, lpSystemTime->wDay,
                          lpSystemTime->wHour, lpSystemTime->wMinute, lpSystemTime->wSecond,
                          lpSystemTime->wMilliseconds, lpFileTime);
}
