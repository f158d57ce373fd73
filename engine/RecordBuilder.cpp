/*
 * Keeps one growable block in a private Win32 heap and appends fields to it one after another,
 * recording each field's offset, size and name checksum in fields_. Create must come first,
 * because without a block AddField refuses and lookups find nothing. FindField turns a name into
 * its entry by checksum, and GetField and SetField copy bytes out of or into that entry's span.
 * Growth goes through Grow, which may move the block, so an address taken before a growing
 * AddField can go stale.
 */
#include "engine/RecordBuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/Crc32.h"
#include "platform/win32/Heap.h"

// Runs RtlComputeCrc32 from a starting value of 0 over the name's own bytes, so two different
// names that share a checksum count as one field.
DWORD FieldNameChecksum(const text::Text& name) {
  if (name.empty()) return 0;
  return RtlComputeCrc32(0, reinterpret_cast<const BYTE*>(name.data()),
                         static_cast<INT>(name.size()));
}

RecordBuilder::~RecordBuilder() { Teardown(); }

RecordBuilder::RecordBuilder(const RecordBuilder& other)
    : fill_(other.fill_),
      fields_(other.fields_),
      alignment_(other.alignment_),
      growthStep_(other.growthStep_),
      capacity_(other.capacity_) {
  if (other.buffer_ == nullptr) return;
  // The copy's bytes live in a heap of its own, so each heap is released exactly once.
  heap_ = HeapCreate(0, static_cast<SIZE_T>(other.capacity_), 0);
  if (heap_ != nullptr) {
    buffer_ = static_cast<std::uint8_t*>(
        HeapAlloc(heap_, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(other.capacity_)));
  }
  // If either allocation fails, the copy drops its field table, so FindField answers 0 rather than
  // pointing into a missing block.
  if (buffer_ == nullptr) {
    fields_.clear();
    return;
  }
  // Only the used bytes are copied; the rest of the new block is already zero from
  // HEAP_ZERO_MEMORY.
  RtlCopyMemory(buffer_, other.buffer_, static_cast<SIZE_T>(other.usedLength_));
  usedLength_ = other.usedLength_;
}

RecordAddress RecordBuilder::Create(std::int32_t alignment, std::uint8_t fill,
                                    std::int32_t initialSize, std::int32_t growthStep) {
  // The earlier record is freed first, so any address it handed out no longer refers to live
  // memory.
  Release();
  if (alignment < 1) alignment = 1;
  // With Create(0, 0xCC, -5, 0) the record gets alignment 1, a 1,024-byte block and a 1,024-byte
  // growth step; an initial size of 0 is kept as given.
  if (initialSize < 0) initialSize = 1024;
  if (growthStep < 1) growthStep = 1024;
  alignment_ = alignment;
  growthStep_ = growthStep;
  fill_ = text::Bytes{fill};
  heap_ = HeapCreate(0, static_cast<SIZE_T>(initialSize), 0);
  if (heap_ == nullptr) return 0;
  buffer_ = static_cast<std::uint8_t*>(
      HeapAlloc(heap_, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(initialSize)));
  // On a failed allocation the heap stays in heap_ without a block, and the next Release destroys
  // it.
  if (buffer_ == nullptr) return 0;
  capacity_ = initialSize;
  return reinterpret_cast<RecordAddress>(buffer_);
}

void RecordBuilder::Release() {
  usedLength_ = 0;
  fields_.clear();
  if (heap_ != nullptr && buffer_ != nullptr) {
    HeapFree(heap_, 0, buffer_);
    buffer_ = nullptr;
  }
  if (heap_ != nullptr) {
    HeapDestroy(heap_);
    heap_ = nullptr;
  }
}

void RecordBuilder::Teardown() {
  Release();
  fill_.clear();
}

bool RecordBuilder::Grow(std::int32_t newCapacity) {
  // HEAP_ZERO_MEMORY zeroes the added bytes, so the tail beyond the used length stays zero, as in
  // a fresh block.
  auto* moved = static_cast<std::uint8_t*>(
      HeapReAlloc(heap_, HEAP_ZERO_MEMORY, buffer_, static_cast<SIZE_T>(newCapacity)));
  if (moved != nullptr) {
    buffer_ = moved;
    capacity_ = newCapacity;
    return true;
  }
  // The heap cannot grow the block in place or elsewhere: move the record to a new heap.
  HANDLE newHeap = HeapCreate(0, static_cast<SIZE_T>(newCapacity), 0);
  if (newHeap == nullptr) return false;
  auto* block = static_cast<std::uint8_t*>(
      HeapAlloc(newHeap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(newCapacity)));
  if (block == nullptr) {
    HeapDestroy(newHeap);
    return false;
  }
  // Only the used bytes move. The old heap is destroyed only after the copy, and each earlier
  // failure leaves the old block untouched.
  RtlCopyMemory(block, buffer_, static_cast<SIZE_T>(usedLength_));
  HeapFree(heap_, 0, buffer_);
  HeapDestroy(heap_);
  heap_ = newHeap;
  buffer_ = block;
  capacity_ = newCapacity;
  return true;
}

bool RecordBuilder::AddField(const text::Text& name, std::int32_t size, const text::Bytes& value) {
  if (buffer_ == nullptr || size < 0 || FindField(name) != 0) return false;
  // Each field is padded up to a multiple of the alignment: with alignment 4, a 6-byte field has
  // remainder 2 and takes 2 padding bytes, 8 in all.
  std::int32_t remainder = size % alignment_;
  std::int32_t padding = remainder == 0 ? 0 : alignment_ - remainder;
  std::int64_t needed = std::int64_t{usedLength_} + size + padding;
  // The sum is taken in 64 bits, so a record that would pass INT32_MAX is refused instead of
  // wrapping.
  if (needed > INT32_MAX) return false;
  // Grows by whole steps: from capacity 1,024 with step 1,024, needing 2,500 bytes takes two
  // growths, to 2,048 and then 3,072.
  while (capacity_ < needed) {
    std::int64_t next = std::int64_t{capacity_} + growthStep_;
    if (next > INT32_MAX || !Grow(static_cast<std::int32_t>(next))) return false;
  }
  fields_.push_back(FieldEntry{name, usedLength_, size, FieldNameChecksum(name)});
  // A longer value is cut to the field's size; a shorter one leaves the rest of the field at the
  // block's existing bytes.
  std::size_t count = std::min(value.size(), static_cast<std::size_t>(size));
  if (count != 0) std::memcpy(buffer_ + usedLength_, value.data(), count);
  if (padding != 0)
    std::memset(buffer_ + usedLength_ + size, fill_.empty() ? 0 : fill_[0], padding);
  usedLength_ += size + padding;
  return true;
}

std::int32_t RecordBuilder::FindField(const text::Text& name) const {
  DWORD checksum = FieldNameChecksum(name);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // Numbers start at 1 so that 0 can mean no field; the first entry with a matching checksum
    // wins.
    if (fields_[i].checksum == checksum) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

text::Bytes RecordBuilder::GetField(const text::Text& name) const {
  std::int32_t number = FindField(name);
  if (number == 0) return {};
  const FieldEntry& field = fields_[number - 1];
  // Copies exactly the field's size, without its padding.
  return text::Bytes(buffer_ + field.offset, buffer_ + field.offset + field.size);
}

bool RecordBuilder::SetField(const text::Text& name, const text::Bytes& value) {
  std::int32_t number = FindField(name);
  if (number == 0) return false;
  const FieldEntry& field = fields_[number - 1];
  // Only the first count bytes change; a shorter value leaves the field's later bytes as they
  // were.
  std::size_t count = std::min(value.size(), static_cast<std::size_t>(field.size));
  if (count != 0) std::memcpy(buffer_ + field.offset, value.data(), count);
  return true;
}

std::int32_t RecordBuilder::Size() const { return usedLength_; }

RecordAddress RecordBuilder::Address() const { return reinterpret_cast<RecordAddress>(buffer_); }
