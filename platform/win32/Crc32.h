#pragma once
#include "platform/win32/Types.h"

// The standard CRC-32 (zlib's, the ZIP format's) of iLen bytes, continued from dwInitial.
DWORD RtlComputeCrc32(DWORD dwInitial, const BYTE* pData, INT iLen);
