#pragma once
// Private heaps with the system's calling contract. A handle or block that is null, stale or
// foreign is answered with an error (null or FALSE), never a crash.

#include <cstring>

#include "platform/win32/Types.h"

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// A new heap; dwInitialSize and dwMaximumSize are advisory here. Null on failure.
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// FALSE for an unknown handle; frees every block still allocated from the heap.
BOOL HeapDestroy(HANDLE hHeap);
// Null on failure. HEAP_ZERO_MEMORY fills the block with zeros.
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// The block may move; null on failure, the old block then stays valid and unchanged.
// HEAP_ZERO_MEMORY zeros the bytes beyond the old size.
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// FALSE when the block does not belong to the heap.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

inline void RtlCopyMemory(void* destination, const void* source, SIZE_T length) {
  if (length != 0) std::memcpy(destination, source, length);
}

// The kinds of heap call that the testing library can make fail (HeapTesting.h).
enum class HeapCall { Create, Alloc, ReAlloc };
