/*
 * Private heaps live in one process-wide map keyed by serial-number handles and guarded by a
 * single mutex. Each heap maps its block addresses to an owning Block, which frees with free, and
 * to the size last asked for. Erasing an entry therefore frees that block, and erasing a heap
 * frees all of its blocks. Unknown heaps or addresses fail rather than crash.
 */
#include "platform/win32/Heap.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/HandleOwners.h"

#ifdef UPDATER_TESTING
#include "platform/base/FaultPlan.h"
#include "platform/win32/HeapTesting.h"
#endif

namespace {

using Block = OwnedHandle<void, ::free>;

struct PrivateHeap {
  // The size is the one asked for, not the rounded one, so a zero-byte block records 0;
  // HeapReAlloc zero-fills from this size.
  std::unordered_map<void*, std::pair<Block, SIZE_T>> blocks;
};

// Handles are serial numbers that are never reused, so a stale handle finds no heap.
struct HeapTable {
  std::mutex mutex;
  std::map<std::uintptr_t, PrivateHeap> heaps;
  // Starts above zero and grows by 0x10 per heap, so no handle is null and none repeats.
  std::uintptr_t nextHandle = 0x10000;
#ifdef UPDATER_TESTING
  TestingFaultPlan plans[3];  // by HeapCall
#endif
};

HeapTable& Table() {
  static HeapTable table;
  return table;
}

// Only the testing library fails a call on purpose.
bool ShouldFail([[maybe_unused]] HeapTable& table, [[maybe_unused]] HeapCall call) {
#ifdef UPDATER_TESTING
  return table.plans[static_cast<int>(call)].Next();
#else
  return false;
#endif
}

PrivateHeap* Find(HeapTable& table, HANDLE hHeap) {
  auto it = table.heaps.find(reinterpret_cast<std::uintptr_t>(hHeap));
  return it == table.heaps.end() ? nullptr : &it->second;
}

}  // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  // A planned failure comes before the counter moves, so it uses up no handle number.
  if (ShouldFail(table, HeapCall::Create)) return nullptr;
  std::uintptr_t handle = table.nextHandle;
  table.nextHandle += 0x10;
  table.heaps.emplace(handle, PrivateHeap{});
  return reinterpret_cast<HANDLE>(handle);
}

BOOL HeapDestroy(HANDLE hHeap) {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.heaps.erase(reinterpret_cast<std::uintptr_t>(hHeap)) ? TRUE : FALSE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  PrivateHeap* heap = Find(table, hHeap);
  if (heap == nullptr || ShouldFail(table, HeapCall::Alloc)) return nullptr;
  // A zero-byte request still yields a distinct block, as the system's heap does.
  SIZE_T room = dwBytes == 0 ? 1 : dwBytes;
  Block block((dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, room) : std::malloc(room));
  if (!block) return nullptr;
  void* address = block.get();
  heap->blocks.emplace(address, std::make_pair(std::move(block), dwBytes));
  return address;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  PrivateHeap* heap = Find(table, hHeap);
  if (heap == nullptr) return nullptr;
  auto it = heap->blocks.find(lpMem);
  if (it == heap->blocks.end() || ShouldFail(table, HeapCall::ReAlloc)) return nullptr;
  SIZE_T oldSize = it->second.second;
  // On failure the old block stays owned and listed, so the caller's pointer is still valid.
  void* moved = std::realloc(it->second.first.get(), dwBytes == 0 ? 1 : dwBytes);
  if (moved == nullptr) return nullptr;
  // realloc has already disposed of or kept the old memory, so the Block must let go first;
  // otherwise erasing the entry would free it again.
  it->second.first.release();
  heap->blocks.erase(it);
  // Only the grown tail is zeroed: going from 10 to 16 bytes clears bytes 10 to 15, and shrinking
  // clears nothing.
  if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > oldSize) {
    std::memset(static_cast<BYTE*>(moved) + oldSize, 0, dwBytes - oldSize);
  }
  heap->blocks.emplace(moved, std::make_pair(Block(moved), dwBytes));
  return moved;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  PrivateHeap* heap = Find(table, hHeap);
  if (heap == nullptr) return FALSE;
  // Erasing the entry destroys its Block, which frees the memory; an address not in this heap
  // gives FALSE.
  return heap->blocks.erase(lpMem) ? TRUE : FALSE;
}

#ifdef UPDATER_TESTING
void FailHeapCallsForTesting(HeapCall call, int count, int skip) {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.plans[static_cast<int>(call)] = TestingFaultPlan{skip, count};
}

void ResetHeapFailuresForTesting() {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  for (TestingFaultPlan& plan : table.plans) plan = TestingFaultPlan{};
}

int LiveHeapCountForTesting() {
  HeapTable& table = Table();
  std::lock_guard lock(table.mutex);
  return static_cast<int>(table.heaps.size());
}
#endif
