#include "platform/win32/HeapTesting.h"

#include <mutex>

#include "platform/base/FaultPlan.h"

namespace {

// The heap consults the hook under its own lock; the plans keep one of their own so that
// tests may change them while another thread uses a heap.
struct FaultPlans {
  std::mutex mutex;
  FaultPlan plans[3];
};

FaultPlans& Plans() {
  static FaultPlans plans;
  return plans;
}

bool ShouldFail(HeapCall call) {
  FaultPlans& all = Plans();
  std::lock_guard lock(all.mutex);
  return all.plans[static_cast<int>(call)].Next();
}

}  // namespace

void FailHeapCallsForTesting(HeapCall call, int count, int skip) {
  {
    FaultPlans& all = Plans();
    std::lock_guard lock(all.mutex);
    all.plans[static_cast<int>(call)] = FaultPlan{skip, count};
  }
  SetHeapFaultHook(&ShouldFail);
}

void ResetHeapFailuresForTesting() {
  FaultPlans& all = Plans();
  std::lock_guard lock(all.mutex);
  for (FaultPlan& plan : all.plans) plan = FaultPlan{};
}

int LiveHeapCountForTesting() { return LiveHeapCount(); }
