/*
 * Hands the CRC to zlib's crc32; null data or a length of 0 or less leaves dwInitial unchanged.
 */
#include "platform/win32/Crc32.h"

#include <zlib.h>

DWORD RtlComputeCrc32(DWORD dwInitial, const BYTE* pData, INT iLen) {
  if (pData == nullptr || iLen <= 0) return dwInitial;
  return static_cast<DWORD>(crc32(dwInitial, pData, static_cast<uInt>(iLen)));
}
