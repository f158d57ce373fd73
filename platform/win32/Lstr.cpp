/*
 * Length, copy and append work straight on the bytes through strlen and memmove. Both comparisons
 * share one loop over unsigned bytes, which folds ASCII case only on bytes that do not follow a
 * lead byte, so a trail byte that looks like a letter keeps its value.
 */
#include "platform/win32/Lstr.h"

#include <cstring>

#include "platform/base/AsciiCase.h"
#include "platform/win32/CodePage.h"

namespace {

int Compare(LPCSTR a, LPCSTR b, bool ignoreCase) {
  const auto* x = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
  bool trailByte = false;
  for (;; ++x, ++y) {
    unsigned char cx = *x;
    unsigned char cy = *y;
    if (ignoreCase && !trailByte) {
      cx = static_cast<unsigned char>(AsciiLower(static_cast<char>(cx)));
      cy = static_cast<unsigned char>(AsciiLower(static_cast<char>(cy)));
    }
    // Bytes compare unsigned, so a byte of 0x80 or above sorts after every ASCII byte. A text that
    // ends first sorts first, since its 0 is below any other byte.
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
    // Both texts are at the same place of the same character here, so one flag serves both.
    trailByte = !trailByte && IsDBCSLeadByte(*x);
  }
}

}  // namespace

int lstrlenA(LPCSTR lpString) {
  return lpString == nullptr ? 0 : static_cast<int>(std::strlen(lpString));
}

LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
  std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
  std::memmove(lpString1 + std::strlen(lpString1), lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) { return Compare(lpString1, lpString2, false); }

int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) { return Compare(lpString1, lpString2, true); }
