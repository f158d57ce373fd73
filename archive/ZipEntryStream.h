#pragma once
// An entry's data delivered piece by piece into the caller's memory blocks (target kind 3).
// The entry stays open in minizip between calls, so that each call goes on where the last one
// stopped; the reader stops the stream before it moves minizip to another entry.

#include <cstdint>

extern "C" {
#include <unzip.h>
}

class ZipEntryStream {
 public:
  // The index of the entry being delivered, or -1.
  int32_t Entry() const { return entry_; }
  // Starts delivering minizip's current entry as the entry `index`; `reached` false says that
  // the entry could not be stepped to, and its first delivery fails.
  void Start(unzFile archive, int32_t index, bool reached);
  // Delivers the next piece into the block: kZipMorePieces while data come; at their end the
  // entry is closed and the answer is kZipOk, or kZipMemoryFailed when the data could not be
  // read, fell short of their recorded size or failed their check.
  uint32_t Deliver(unzFile archive, void* block, uint32_t length);
  // Closes the entry being delivered, if any, without checking its data.
  void Stop(unzFile archive);

 private:
  int32_t entry_ = -1;
  uint64_t size_ = 0;
  uint64_t delivered_ = 0;
};
