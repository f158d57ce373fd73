#pragma once
// Entries written in full that wait to take their names, so that the files of many entries
// reach the disk together. A file never takes its name before its data are on the disk, and
// flushing each small file on its own would cost the disk a journal commit each: the entries
// are flushed in batches, as package managers do, each batch while the next one is written,
// and then put in place in the archive's order. Folder entries wait in the batches as well
// (their folders are made at once), so that the entries are done in order.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "archive/ReplacementFile.h"

class PendingEntries {
 public:
  enum class Result { Done, Failed, Stopped };

  PendingEntries();
  // Waits for a flush under way; what is not put in place is removed.
  ~PendingEntries();
  PendingEntries(const PendingEntries&) = delete;
  PendingEntries& operator=(const PendingEntries&) = delete;

  // An entry whose file (none for a folder) is written, with the attributes it came with.
  void Add(int32_t index, const char* path, std::unique_ptr<ReplacementFile> file, DWORD attributes,
           uint64_t bytes);
  // Whether the waiting batch is large enough to be flushed.
  bool Full() const;

  // Puts the batch flushed before in place (as PlaceAll does) and starts flushing the waiting
  // one in the background.
  template <typename Done>
  Result FlushWaiting(Done done, int32_t& failedIndex);
  // Puts every entry in place in order, once its file's data are on the disk, and calls
  // `done(index, path, attributes)` after each, which answers false to stop there. Failed when
  // a flush or a placement fails, with the first entry not done in `failedIndex`. What is not
  // put in place is removed.
  template <typename Done>
  Result PlaceAll(Done done, int32_t& failedIndex);

 private:
  struct Entry {
    int32_t index;
    std::string path;
    std::unique_ptr<ReplacementFile> file;
    DWORD attributes;
  };
  // Starts putting the files of `entries` on the disk; the answer tells whether they are.
  static std::future<bool> StartFlush(const std::vector<Entry>& entries);
  template <typename Done>
  static Result Place(std::vector<Entry>& entries, bool onDisk, Done& done, int32_t& failedIndex);

  const size_t mostEntries_;
  std::vector<Entry> waiting_;
  uint64_t waitingBytes_ = 0;
  std::vector<Entry> flushing_;
  std::future<bool> flushed_;
};

template <typename Done>
PendingEntries::Result PendingEntries::Place(std::vector<Entry>& entries, bool onDisk, Done& done,
                                             int32_t& failedIndex) {
  std::vector<Entry> batch = std::move(entries);
  entries.clear();
  if (batch.empty()) return Result::Done;
  if (!onDisk) {
    failedIndex = batch.front().index;
    return Result::Failed;
  }
  for (Entry& entry : batch) {
    if (entry.file != nullptr) {
      entry.file->NoteDataOnDisk();
      if (!entry.file->PutInPlace()) {
        failedIndex = entry.index;
        return Result::Failed;
      }
    }
    if (!done(entry.index, entry.path.c_str(), entry.attributes)) return Result::Stopped;
  }
  return Result::Done;
}

template <typename Done>
PendingEntries::Result PendingEntries::FlushWaiting(Done done, int32_t& failedIndex) {
  const bool onDisk = !flushed_.valid() || flushed_.get();
  const Result result = Place(flushing_, onDisk, done, failedIndex);
  if (result != Result::Done) return result;
  flushing_ = std::move(waiting_);
  waiting_.clear();
  waitingBytes_ = 0;
  flushed_ = StartFlush(flushing_);
  return Result::Done;
}

template <typename Done>
PendingEntries::Result PendingEntries::PlaceAll(Done done, int32_t& failedIndex) {
  const Result result = FlushWaiting(done, failedIndex);
  if (result != Result::Done) return result;
  const bool onDisk = flushed_.get();
  return Place(flushing_, onDisk, done, failedIndex);
}
