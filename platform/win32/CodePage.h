#pragma once
// Code-page conversions with the system's calling contract, over glibc iconv.
// Code pages: 936 (GBK), 65001 (UTF-8) and CP_ACP, which is 936 on this system.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/Types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_GBK = 936;
constexpr DWORD WC_COMPOSITECHECK = 0x200;

// Converts cbMultiByte bytes (-1: up to and including the terminating zero) into UTF-16.
// With cchWideChar 0 answers the number of code units needed; otherwise writes at most
// cchWideChar units and answers how many were written. A count taken over a terminated
// input includes the terminator. Answers 0 on failure (unknown code page, bad arguments,
// output too small). Invalid bytes never stop the conversion.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// Converts cchWideChar UTF-16 units (-1: up to and including the terminating zero) into the
// code page. With cbMultiByte 0 answers the number of bytes needed. Characters the code page
// cannot hold become lpDefaultChar's first byte, or "?" when none is given;
// *lpUsedDefaultChar tells whether that happened (not for UTF-8, as on the system).
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

// 1 when the byte begins a double-byte character of the ANSI code page (936).
BOOL IsDBCSLeadByte(BYTE TestChar);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

// Conversions at the boundaries of the window and the file system.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view wide);

// Exact conversions: no answer when a byte or character has no counterpart, or when the
// answer would not convert back to the same input. Used wherever a Text names a file, so
// two different names never land on one.
std::optional<std::u16string> AnsiToUtf16Exact(std::string_view ansi);
std::optional<std::string> Utf16ToAnsiExact(std::u16string_view wide);
std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8);
