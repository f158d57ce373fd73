/*
 * Keeps one fault plan under its own mutex. FailGlobalAllocForTesting replaces that plan and hands
 * ShouldFail, which advances the plan once per call, to SetGlobalAllocFaultHook.
 */
#include "platform/win32/GlobalMemoryTesting.h"

#include <mutex>

#include "platform/base/FaultPlan.h"

namespace {

struct LockedPlan {
  std::mutex mutex;
  FaultPlan plan;
};

LockedPlan& Plan() {
  static LockedPlan plan;
  return plan;
}

bool ShouldFail() {
  LockedPlan& locked = Plan();
  std::lock_guard lock(locked.mutex);
  return locked.plan.Next();
}

}  // namespace

void FailGlobalAllocForTesting(int count, int skip) {
  {
    LockedPlan& locked = Plan();
    std::lock_guard lock(locked.mutex);
    locked.plan = FaultPlan{skip, count};
  }
  SetGlobalAllocFaultHook(&ShouldFail);
}

int LiveGlobalBlockCountForTesting() { return LiveGlobalBlockCount(); }
