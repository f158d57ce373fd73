#pragma once
// Fault injection and counting for tests of code that uses global memory: in the testing
// library only.

#include "platform/win32/GlobalMemory.h"

// GlobalAlloc answers null for `count` calls after `skip` more calls have succeeded.
void FailGlobalAllocForTesting(int count, int skip = 0);
// Blocks allocated and not yet freed.
int LiveGlobalBlockCountForTesting();
