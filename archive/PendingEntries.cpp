#include "archive/PendingEntries.h"

#include <sys/resource.h>

#include <algorithm>
#include <system_error>

namespace {

// The waiting batch and the one being flushed hold their files open: together they stay well
// below the process's limit of open files. A flush is rare next to the entries' own cost at a
// few hundred entries, and the data waiting in memory are bounded as well.
size_t MostEntries() {
  rlimit files{};
  const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
  return std::clamp<size_t>(static_cast<size_t>(std::min<rlim_t>(limit, 1u << 20)) / 8, 16, 1024);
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
