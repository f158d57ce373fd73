/*
 * Exercises the Win32-style heap functions, reached through HeapTesting.h, on heaps made by
 * HeapCreate. One test checks that HEAP_ZERO_MEMORY keeps the new bytes of a grown block zero.
 * Another checks that destroyed, null and foreign handles answer FALSE or null. A third checks
 * that FailHeapCallsForTesting fails only the chosen kind of call at the chosen count. The
 * fixture's TearDown clears injected failures after each test, so none carries into the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/HeapTesting.h"

namespace {

class HeapTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so a pending injected failure cannot hit a later
  // test.
  void TearDown() override { ResetHeapFailuresForTesting(); }
};

TEST_F(HeapTest, ZeroFilledBlocksStayZeroFilledWhenTheyGrow) {
  HANDLE heap = HeapCreate(0, 16, 0);
  ASSERT_NE(heap, nullptr);
  auto* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<BYTE>(block, block + 16), std::vector<BYTE>(16, 0));
  block[0] = 7;
  block[15] = 9;
  // Growing from 16 to 4096 bytes: the old 16 bytes must survive, and bytes 16 to 4095 must read
  // zero.
  auto* grown = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 4096));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[0], 7);
  EXPECT_EQ(grown[15], 9);
  for (int i = 16; i < 4096; ++i) ASSERT_EQ(grown[i], 0) << "byte " << i;
  EXPECT_EQ(HeapFree(heap, 0, grown), TRUE);
  EXPECT_EQ(HeapDestroy(heap), TRUE);
}

TEST_F(HeapTest, StaleNullAndForeignHandlesAnswerErrors) {
  HANDLE heap = HeapCreate(0, 0, 0);
  HANDLE other = HeapCreate(0, 0, 0);
  void* block = HeapAlloc(heap, 0, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapFree(other, 0, block), FALSE) << "a block of another heap";
  EXPECT_EQ(HeapReAlloc(other, 0, block, 16), nullptr);
  int dummy = 0;
  EXPECT_EQ(HeapFree(heap, 0, &dummy), FALSE) << "memory the heap never gave";
  ASSERT_EQ(HeapDestroy(heap), TRUE);
  EXPECT_EQ(HeapDestroy(heap), FALSE);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(HeapFree(heap, 0, block), FALSE);
  EXPECT_EQ(HeapReAlloc(heap, 0, block, 16), nullptr);
  EXPECT_EQ(HeapAlloc(nullptr, 0, 8), nullptr);
  EXPECT_EQ(HeapFree(nullptr, 0, nullptr), FALSE);
  EXPECT_EQ(HeapDestroy(nullptr), FALSE);
  EXPECT_EQ(HeapDestroy(other), TRUE);
}

TEST_F(HeapTest, InjectedFailuresHitTheChosenCallsOnly) {
  // As the calls below show, the first ReAlloc after this passes and the second fails, while the
  // Create and Alloc in between are untouched.
  FailHeapCallsForTesting(HeapCall::ReAlloc, 1, 1);
  HANDLE heap = HeapCreate(0, 0, 0);
  auto* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4));
  ASSERT_NE(block, nullptr);
  block = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 8));
  ASSERT_NE(block, nullptr) << "the first reallocation is skipped";
  block[0] = 3;
  EXPECT_EQ(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 16), nullptr);
  EXPECT_EQ(block[0], 3) << "a failed reallocation leaves the block valid";
  EXPECT_NE(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 16), nullptr);

  // With a single count, the very next Create fails.
  FailHeapCallsForTesting(HeapCall::Create, 1);
  EXPECT_EQ(HeapCreate(0, 0, 0), nullptr);
  FailHeapCallsForTesting(HeapCall::Alloc, 1);
  EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
  EXPECT_NE(HeapAlloc(heap, 0, 1), nullptr);
  EXPECT_EQ(HeapDestroy(heap), TRUE);
}

}  // namespace
