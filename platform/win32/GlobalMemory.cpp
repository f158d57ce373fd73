/*
 * Each address GlobalAlloc gets from malloc or calloc is recorded in one process-wide set under a
 * mutex. GlobalFree frees only an address it finds there, so a stale, repeated or foreign handle
 * comes back unchanged instead of reaching free. Testing builds consult a fault plan before each
 * allocation.
 */
#include "platform/win32/GlobalMemory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#ifdef UPDATER_TESTING
#include "platform/base/FaultPlan.h"
#include "platform/win32/GlobalMemoryTesting.h"
#endif

namespace {

struct GlobalBlocks {
  std::mutex lock;
  std::unordered_set<void*> live;
#ifdef UPDATER_TESTING
  TestingFaultPlan plan;
#endif
};

// Never destroyed: objects with static lifetime hold blocks and free them when they go, in
// whatever order the process ends.
GlobalBlocks& Blocks() {
  static GlobalBlocks& blocks = *new GlobalBlocks;
  return blocks;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  // GMEM_FIXED is zero, so GPTR passes, but any other flag bit refuses the call.
  if ((uFlags & ~GMEM_ZEROINIT) != 0) return nullptr;
  GlobalBlocks& blocks = Blocks();
  std::lock_guard guard(blocks.lock);
#ifdef UPDATER_TESTING
  if (blocks.plan.Next()) return nullptr;
#endif
  // A zero-byte request gets one byte, so it still yields a distinct non-null address.
  const SIZE_T size = dwBytes == 0 ? 1 : dwBytes;
  void* block = (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
  if (block == nullptr) return nullptr;
  // If recording the address throws, the block is freed, since GlobalFree could never free an
  // address that is not in the set.
  try {
    blocks.live.insert(block);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  GlobalBlocks& blocks = Blocks();
  std::lock_guard guard(blocks.lock);
  if (blocks.live.erase(hMem) == 0) return hMem;
  std::free(hMem);
  return nullptr;
}

#ifdef UPDATER_TESTING
void FailGlobalAllocForTesting(int count, int skip) {
  GlobalBlocks& blocks = Blocks();
  std::lock_guard guard(blocks.lock);
  blocks.plan = TestingFaultPlan{skip, count};
}

int LiveGlobalBlockCountForTesting() {
  GlobalBlocks& blocks = Blocks();
  std::lock_guard guard(blocks.lock);
  return static_cast<int>(blocks.live.size());
}
#endif
