#pragma once
// Global memory blocks with the system's calling contract. Only fixed blocks are made, so a
// block's handle is its address. A handle that is null, stale or foreign is answered with an
// error, never a crash.

#include "platform/win32/Types.h"

using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A fixed block of dwBytes bytes (at least one), zero-filled with GMEM_ZEROINIT. Null when
// memory runs out or other flags are asked for.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Null on success; the handle itself when it names no live block.
HGLOBAL GlobalFree(HGLOBAL hMem);
