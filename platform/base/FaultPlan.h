#pragma once
// For the testing libraries: a plan of injected failures, `count` failures after `skip` more
// successes. Callers hold their own lock.

struct TestingFaultPlan {
  int skip = 0;
  int count = 0;

  // Whether the next call fails, moving the plan on by one call.
  bool Next() {
    if (count <= 0) return false;
    if (skip > 0) {
      --skip;
      return false;
    }
    --count;
    return true;
  }
};
