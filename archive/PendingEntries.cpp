#include "archive/PendingEntries.h"

#include <sys/resource.h>

#include <algorithm>
#include <system_error>

namespace {

// The waiting batch and the one being flushed hold their files open: together they stay well
// below the process's limit of open files. The fewer the batches, the fewer the flushes, which
// cost about as much for a few files as for thousands: a process may raise its own limit up to
// the system's bound for it, and does so here for batches of a few thousand entries.
constexpr size_t kMostEntriesAtAll = 4096;
constexpr rlim_t kFilesPerEntry = 8;

size_t MostEntries() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 64;
  const rlim_t wanted = kMostEntriesAtAll * kFilesPerEntry;
  if (files.rlim_cur < wanted && files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = std::min(files.rlim_max, wanted);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  return std::clamp<size_t>(static_cast<size_t>(std::min(files.rlim_cur, wanted) / kFilesPerEntry),
                            16, kMostEntriesAtAll);
}

constexpr uint64_t kMostBytes = 64ull * 1024 * 1024;

}  // namespace

PendingEntries::PendingEntries() : mostEntries_(MostEntries()) {}

PendingEntries::~PendingEntries() {
  if (flushed_.valid()) flushed_.wait();
}

void PendingEntries::Add(int32_t index, const char* path, std::unique_ptr<ReplacementFile> file,
                         DWORD attributes, uint64_t bytes) {
  waiting_.push_back(Entry{index, path, std::move(file), attributes});
  waitingBytes_ += bytes;
}

bool PendingEntries::Full() const {
  return waiting_.size() >= mostEntries_ || waitingBytes_ >= kMostBytes;
}

std::future<bool> PendingEntries::StartFlush(const std::vector<Entry>& entries) {
  std::vector<HANDLE> files;
  for (const Entry& entry : entries) {
    if (entry.file != nullptr) files.push_back(entry.file->Handle());
  }
  if (files.empty()) {
    std::promise<bool> none;
    none.set_value(true);
    return none.get_future();
  }
  auto flush = [files = std::move(files)] {
    return FlushFileBuffersTogether(files.data(), static_cast<DWORD>(files.size())) != FALSE;
  };
  try {
    return std::async(std::launch::async, std::move(flush));
  } catch (const std::system_error&) {
    // Without a thread to spare, the flush runs here.
    std::promise<bool> now;
    now.set_value(flush());
    return now.get_future();
  }
}
