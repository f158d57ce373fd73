/*
 * Path helpers for the extraction worker; the string routines count characters rather than bytes,
 * so a double-byte character is never split when a path is cut into levels.
 */
#include "archive/ExtractionPaths.h"

#include "platform/win32/Directories.h"
#include "platform/win32/FileAttributes.h"

int32_t EnsureTrailingBackslash(DbcsString& text) {
  DbcsString last;
  // Right fails on an empty text, so an empty text gets the separator too.
  if (text.Right(last, 1) == 0 || last.EqualsText("\\", 1) == 0) text.Append("\\");
  return 1;
}

int32_t SlashesToBackslashes(LPSTR text) {
  if (text == nullptr) return 1;
  for (char* at = text; *at != '\0'; ++at) {
    if (*at == '/') *at = '\\';
  }
  return 1;
}

int32_t CreateDirectoryPath(LPCSTR path, int32_t recursive) {
  if (recursive == 0) return CreateDirectoryA(path, nullptr);
  DbcsString full;
  full.Assign(path);
  EnsureTrailingBackslash(full);
  const int32_t characters = full.CharacterCount();
  for (int32_t i = 1; i <= characters; ++i) {
    // The run directory of this system is written with "/", so both separators mark a level.
    if (full.MidEqualsText("\\", i, 1, 1) == 0 && full.MidEqualsText("/", i, 1, 1) == 0) continue;
    DbcsString prefix;
    // Positions count characters from 1: for "a\b" the prefixes "a\" and then "a\b\" are tried,
    // and one that exists, such as "C:\", is skipped.
    if (full.Mid(prefix, 1, i) == 0) return 0;
    if (GetFileAttributesA(prefix.Text()) != INVALID_FILE_ATTRIBUTES) continue;
    if (CreateDirectoryA(prefix.Text(), nullptr) == 0) return 0;
  }
  return 1;
}
