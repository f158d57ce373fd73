#pragma once
// Lays a packed record out as named fields in one contiguous block of a private heap, so the
// block's address can be handed to the download engine, which reads or fills it in place.
// Fields are identified by the CRC-32 of their name alone.

#include <cstdint>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win32/Types.h"

// A record's address as the engine receives it: pointer-sized, 0 when there is none.
using RecordAddress = std::uintptr_t;

class RecordBuilder {
 public:
  RecordBuilder() = default;
  virtual ~RecordBuilder();
  // The copy holds the record's bytes in a heap of its own.
  RecordBuilder(const RecordBuilder& other);
  RecordBuilder& operator=(const RecordBuilder&) = delete;

  // Releases any earlier record, then makes a private heap with a zero-filled block of
  // initialSize bytes. Answers the block's address, 0 on failure. Alignment and growth step
  // below 1 and an initial size below 0 take their defaults.
  virtual RecordAddress Create(std::int32_t alignment = 1, std::uint8_t fill = 0xCC,
                               std::int32_t initialSize = 1024, std::int32_t growthStep = 1024);
  // Frees the fields, the block and the heap; the used length becomes 0.
  virtual void Release();
  // Appends a field of `size` bytes holding the first bytes of `value`; false when a field
  // with the same name checksum exists, when there is no block, or when no room can be had.
  virtual bool AddField(const text::Text& name, std::int32_t size, const text::Bytes& value = {});
  // The field's number counted from 1 in the order of addition, 0 when there is none.
  virtual std::int32_t FindField(const text::Text& name) const;
  // A copy of the field's bytes; empty when there is no such field.
  virtual text::Bytes GetField(const text::Text& name) const;
  // Writes at most the field's size from its first byte; false when there is no such field.
  virtual bool SetField(const text::Text& name, const text::Bytes& value);
  virtual std::int32_t Size() const;
  virtual RecordAddress Address() const;

  void Teardown();

  std::int32_t Capacity() const { return capacity_; }
  HANDLE Heap() const { return heap_; }

 private:
  struct FieldEntry {
    text::Text name;
    std::int32_t offset = 0;
    std::int32_t size = 0;
    DWORD checksum = 0;
  };

  bool Grow(std::int32_t newCapacity);

  text::Bytes fill_;
  std::int32_t usedLength_ = 0;
  HANDLE heap_ = nullptr;
  std::uint8_t* buffer_ = nullptr;
  std::vector<FieldEntry> fields_;
  std::int32_t alignment_ = 0;
  std::int32_t growthStep_ = 0;
  std::int32_t capacity_ = 0;
};

// CRC-32 of the name's bytes; 0 for the empty name.
DWORD FieldNameChecksum(const text::Text& name);
