#pragma once
// Fault injection for tests of code that uses private heaps: in the testing library only.

#include "platform/win32/Heap.h"

// The heap calls of one kind answer failure for `count` calls after `skip` more calls of that
// kind have succeeded.
void FailHeapCallsForTesting(HeapCall call, int count, int skip = 0);
void ResetHeapFailuresForTesting();
// Heaps created and not yet destroyed.
int LiveHeapCountForTesting();
