/*
 * Unit tests for RecordBuilder, which lays named, fixed-width fields end to end in one block on a
 * heap of its own and finds them by the checksum of their name. Each test builds a record, then
 * checks Size, Capacity, Heap and the raw bytes at Address() against the field widths it added.
 * The HeapTesting hooks make chosen heap calls fail, so the tests can follow the growth path
 * (reallocate, else move to a new heap) and the failure paths. A live-heap count shows that each
 * heap made is destroyed exactly once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/RecordBuilder.h"
#include "platform/win32/HeapTesting.h"

namespace {

// Takes ints so test tables can write byte values as plain numbers; each is cut to its low eight
// bits.
text::Bytes Bytes(std::initializer_list<int> values) {
  text::Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// Reads `count` raw bytes of the record, starting `from` bytes past Address(); the caller keeps
// from + count within the record's capacity, since nothing here checks it.
text::Bytes RecordBytes(const RecordBuilder& builder, int from, int count) {
  const auto* start = reinterpret_cast<const std::uint8_t*>(builder.Address()) + from;
  return text::Bytes(start, start + count);
}

class RecordBuilderTest : public ::testing::Test {
 protected:
  // Otherwise a failure armed by a test that ends early would hit the next test's heap calls.
  void TearDown() override { ResetHeapFailuresForTesting(); }
};

TEST_F(RecordBuilderTest, NewBuilderHasNothing) {
  RecordBuilder builder;
  EXPECT_EQ(builder.Address(), 0u);
  EXPECT_EQ(builder.Size(), 0);
  EXPECT_EQ(builder.FindField("a"), 0);
  EXPECT_TRUE(builder.GetField("a").empty());
  EXPECT_FALSE(builder.SetField("a", Bytes({1})));
  EXPECT_FALSE(builder.AddField("a", 4)) << "no record to add to";
  // Release on a builder with no record, twice in a row, must leave it as it was.
  builder.Release();
  builder.Release();
  EXPECT_EQ(builder.Address(), 0u);
}

TEST_F(RecordBuilderTest, FieldsAreIdentifiedByTheirNameChecksum) {
  // "plumless" and "buckeroo" share one CRC-32 (0x4DDB0C25).
  ASSERT_EQ(FieldNameChecksum("plumless"), FieldNameChecksum("buckeroo"));
  // 0xCBF43926 is the standard CRC-32 check value for "123456789", so the checksum is plain
  // CRC-32; the empty name gives 0.
  EXPECT_EQ(FieldNameChecksum(""), 0u);
  EXPECT_EQ(FieldNameChecksum("123456789"), 0xCBF43926u);
  RecordBuilder builder;
  ASSERT_NE(builder.Create(), 0u);
  ASSERT_TRUE(builder.AddField("plumless", 4, Bytes({1, 2, 3, 4})));
  // Adding under a colliding name is refused just like adding the same name twice, and the refused
  // width of 8 leaves Size at the first field's 4.
  EXPECT_FALSE(builder.AddField("buckeroo", 8));
  EXPECT_FALSE(builder.AddField("plumless", 8));
  EXPECT_EQ(builder.Size(), 4);
  EXPECT_EQ(builder.FindField("buckeroo"), 1) << "a name is never compared as text";
  EXPECT_EQ(builder.GetField("buckeroo"), Bytes({1, 2, 3, 4}));
}

TEST_F(RecordBuilderTest, ValuesFillTheirFieldFromTheStart) {
  struct Case {
    const char* what;
    text::Bytes value;
    text::Bytes field;
  };
  // Each case adds a 4-byte field "f" and then a 2-byte field "g" of {7, 7}, so bytes 4 and 5 show
  // whether the value for "f" reached past its field.
  const Case cases[] = {
      {"longer value is cut", Bytes({1, 2, 3, 4, 5, 6}), Bytes({1, 2, 3, 4})},
      {"shorter value leaves zeros", Bytes({9}), Bytes({9, 0, 0, 0})},
      {"empty value writes nothing", {}, Bytes({0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    RecordBuilder builder;
    ASSERT_NE(builder.Create(), 0u);
    ASSERT_TRUE(builder.AddField("f", 4, c.value)) << c.what;
    ASSERT_TRUE(builder.AddField("g", 2, Bytes({7, 7}))) << c.what;
    EXPECT_EQ(builder.GetField("f"), c.field) << c.what;
    text::Bytes expected = c.field;
    expected.insert(expected.end(), {7, 7});
    EXPECT_EQ(RecordBytes(builder, 0, 6), expected) << c.what;
  }
}

TEST_F(RecordBuilderTest, SetFieldWritesAtMostTheFieldAndKeepsTheRest) {
  RecordBuilder builder;
  ASSERT_NE(builder.Create(), 0u);
  builder.AddField("a", 4, Bytes({1, 1, 1, 1}));
  builder.AddField("b", 2, Bytes({2, 2}));
  EXPECT_TRUE(builder.SetField("a", Bytes({5, 6, 7, 8, 9, 9})));
  EXPECT_TRUE(builder.SetField("b", Bytes({3})));
  // "a" takes 5, 6, 7, 8 and drops the 9s; "b" takes only its first byte, so its second byte keeps
  // the 2 written by AddField.
  EXPECT_EQ(RecordBytes(builder, 0, 6), Bytes({5, 6, 7, 8, 3, 2}));
  EXPECT_FALSE(builder.SetField("c", Bytes({1})));
  // FindField answers the field's position counting from 1, and 0 for an unknown name.
  EXPECT_EQ(builder.FindField("b"), 2);
  EXPECT_EQ(builder.FindField("c"), 0);
}

TEST_F(RecordBuilderTest, AlignmentPadsWithTheFillByte) {
  RecordBuilder aligned;
  // With alignment 4, the 6-byte field ends at 6, so the next field starts at 8 and bytes 6 and 7
  // take the fill byte 0xCC; 8 + 4 gives Size 12.
  ASSERT_NE(aligned.Create(4), 0u);
  ASSERT_TRUE(aligned.AddField("six", 6, Bytes({1, 2, 3, 4, 5, 6})));
  ASSERT_TRUE(aligned.AddField("next", 4));
  EXPECT_EQ(RecordBytes(aligned, 0, 12), Bytes({1, 2, 3, 4, 5, 6, 0xCC, 0xCC, 0, 0, 0, 0}));
  EXPECT_EQ(aligned.Size(), 12);

  RecordBuilder packed;
  ASSERT_NE(packed.Create(), 0u);
  // With the default alignment the widths 6, 1 and 3 sit back to back, for 10 bytes.
  packed.AddField("six", 6);
  packed.AddField("one", 1);
  packed.AddField("three", 3);
  EXPECT_EQ(packed.Size(), 10);
  EXPECT_EQ(RecordBytes(packed, 0, 10), text::Bytes(10, 0)) << "no fill byte at alignment 1";
}

TEST_F(RecordBuilderTest, GrowsByItsStepWithTheFieldsInPlace) {
  RecordBuilder builder;
  // Alignment 1 and fill 0xCC, then 8 and 8. The fields need 4 + 10 + 1 = 15 bytes, more than the
  // first 8, so the block grows to 16. The one unused byte reads 0, as do the nine bytes of "b"
  // past its value.
  ASSERT_NE(builder.Create(1, 0xCC, 8, 8), 0u);
  ASSERT_TRUE(builder.AddField("a", 4, Bytes({1, 1, 1, 1})));
  ASSERT_TRUE(builder.AddField("b", 10, Bytes({2})));
  ASSERT_TRUE(builder.AddField("c", 1, Bytes({3})));
  EXPECT_EQ(builder.Capacity(), 16);
  EXPECT_EQ(builder.Size(), 15);
  EXPECT_EQ(RecordBytes(builder, 0, 16), Bytes({1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}));
}

TEST_F(RecordBuilderTest, FailedReallocationMovesTheRecordToANewHeap) {
  RecordBuilder builder;
  ASSERT_NE(builder.Create(1, 0xCC, 4, 4), 0u);
  ASSERT_TRUE(builder.AddField("a", 4, Bytes({1, 2, 3, 4})));
  HANDLE oldHeap = builder.Heap();
  int heaps = LiveHeapCountForTesting();
  // The next reallocation fails, so adding "b" beyond the capacity of 4 must take the path that
  // makes a new heap, copies the record into it and destroys the old heap.
  FailHeapCallsForTesting(HeapCall::ReAlloc, 1);
  ASSERT_TRUE(builder.AddField("b", 2, Bytes({5, 6})));
  EXPECT_NE(builder.Heap(), oldHeap);
  EXPECT_EQ(LiveHeapCountForTesting(), heaps) << "the old heap is destroyed";
  // HeapDestroy answering FALSE on the old handle shows that it was already destroyed.
  EXPECT_EQ(HeapDestroy(oldHeap), FALSE);
  EXPECT_EQ(builder.Capacity(), 8);
  EXPECT_EQ(RecordBytes(builder, 0, 8), Bytes({1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(builder.GetField("a"), Bytes({1, 2, 3, 4}));
}

TEST_F(RecordBuilderTest, NoRoomAnywhereLeavesTheRecordAsItWas) {
  struct Case {
    const char* what;
    HeapCall second;
  };
  // Each case fails the reallocation and then one step of the move to a new heap: either creating
  // the heap or allocating the block in it.
  for (const Case& c :
       {Case{"no new heap", HeapCall::Create}, Case{"no block in it", HeapCall::Alloc}}) {
    RecordBuilder builder;
    RecordAddress address = builder.Create(1, 0xCC, 4, 4);
    ASSERT_TRUE(builder.AddField("a", 4, Bytes({1, 2, 3, 4})));
    HANDLE heap = builder.Heap();
    int heaps = LiveHeapCountForTesting();
    FailHeapCallsForTesting(HeapCall::ReAlloc, 1);
    FailHeapCallsForTesting(c.second, 1);
    EXPECT_FALSE(builder.AddField("b", 2)) << c.what;
    // Cleared before the checks, so the reads below cannot meet an armed failure.
    ResetHeapFailuresForTesting();
    // Any heap made for the failed move has been destroyed again.
    EXPECT_EQ(LiveHeapCountForTesting(), heaps) << c.what;
    EXPECT_EQ(builder.Heap(), heap) << c.what;
    EXPECT_EQ(builder.Address(), address) << c.what;
    EXPECT_EQ(builder.Size(), 4) << c.what;
    EXPECT_EQ(builder.Capacity(), 4) << c.what;
    EXPECT_EQ(builder.FindField("b"), 0) << c.what;
    EXPECT_EQ(builder.GetField("a"), Bytes({1, 2, 3, 4})) << c.what;
  }
}

TEST_F(RecordBuilderTest, CreateFailuresAnswerZero) {
  int heaps = LiveHeapCountForTesting();
  RecordBuilder noHeap;
  // Create fails at its first step here; the next case lets the heap be made and fails the block
  // allocation.
  FailHeapCallsForTesting(HeapCall::Create, 1);
  EXPECT_EQ(noHeap.Create(), 0u);
  EXPECT_EQ(noHeap.Address(), 0u);
  RecordBuilder noBlock;
  FailHeapCallsForTesting(HeapCall::Alloc, 1);
  EXPECT_EQ(noBlock.Create(), 0u);
  EXPECT_EQ(noBlock.Address(), 0u);
  EXPECT_FALSE(noBlock.AddField("a", 4));
  noBlock.Release();
  EXPECT_EQ(LiveHeapCountForTesting(), heaps) << "the heap left by a failed create is released";
}

TEST_F(RecordBuilderTest, CreateAgainStartsANewRecord) {
  int heaps = LiveHeapCountForTesting();
  RecordBuilder builder;
  ASSERT_NE(builder.Create(), 0u);
  builder.AddField("a", 16, Bytes({1}));
  // A second Create drops the first record and its heap; the count stays one above the start, for
  // the record that is now live.
  ASSERT_NE(builder.Create(), 0u);
  EXPECT_EQ(builder.Size(), 0);
  EXPECT_EQ(builder.FindField("a"), 0);
  EXPECT_EQ(LiveHeapCountForTesting(), heaps + 1) << "the earlier heap is gone";
  builder.Release();
  builder.Release();
  EXPECT_EQ(builder.Size(), 0);
  EXPECT_EQ(builder.Address(), 0u);
  EXPECT_EQ(LiveHeapCountForTesting(), heaps);
}

TEST_F(RecordBuilderTest, CopyOwnsItsOwnRecord) {
  int heaps = LiveHeapCountForTesting();
  {
    RecordBuilder original;
    ASSERT_NE(original.Create(), 0u);
    original.AddField("a", 4, Bytes({1, 2, 3, 4}));
    // The copy gets its own heap and block holding the same bytes, so writes to one, and Release
    // on one, leave the other alone.
    RecordBuilder copy(original);
    EXPECT_NE(copy.Address(), original.Address());
    EXPECT_NE(copy.Heap(), original.Heap());
    EXPECT_EQ(copy.GetField("a"), Bytes({1, 2, 3, 4}));
    copy.SetField("a", Bytes({9}));
    EXPECT_EQ(original.GetField("a"), Bytes({1, 2, 3, 4}));
    original.Release();
    // SetField wrote only the first byte, so 2, 3 and 4 remain from the copied record.
    EXPECT_EQ(copy.GetField("a"), Bytes({9, 2, 3, 4}));
  }
  EXPECT_EQ(LiveHeapCountForTesting(), heaps) << "each heap released once";
}

}  // namespace
