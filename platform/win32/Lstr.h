#pragma once
// The system's zero-terminated text routines for ANSI (code page 936) texts. A null text
// reads as an empty one where the system allows it; a null destination is a failure.

#include "platform/win32/Types.h"

// Bytes before the terminator; 0 for null.
int lstrlenA(LPCSTR lpString);
// Copies lpString2 with its terminator into lpString1; answers lpString1, or null on failure.
LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Appends lpString2 to lpString1; answers lpString1, or null on failure.
LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);
// Negative, 0 or positive as the first text sorts before, equal to or after the second.
// Byte order; a double-byte character compares as its two bytes.
int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
// As lstrcmpA, with the letters A-Z and a-z equal to their other case. The second byte of a
// double-byte character is never folded.
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
