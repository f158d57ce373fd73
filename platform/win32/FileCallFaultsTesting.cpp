/*
 * Fakes for flock, renameat2 and link that fail on demand with a chosen errno. Tests set or clear
 * a failure for each kind of call. Every other call goes on to the real function that the wrap
 * reaches.
 */
#include "platform/win32/FileCallFaultsTesting.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// The real calls, reached through the linker's --wrap of each name.
extern "C" int __real_flock(int fd, int operation);
extern "C" int __real_renameat2(int fromDir, const char* from, int toDir, const char* to,
                                unsigned int flags);
extern "C" int __real_link(const char* from, const char* to);

namespace {

// One slot per FileCall value, indexed by its number; 0 means pass the call on.
std::atomic<int> failures[3];

// Atomic loads and stores, so a test thread can change a failure while other threads are making
// calls.
int Failure(FileCall call) { return failures[static_cast<int>(call)].load(); }

int Fail(int error) {
  // The wrapped call answers -1 with errno set, as the real call does when it fails.
  errno = error;
  return -1;
}

}  // namespace

void FailFileCallsForTesting(FileCall call, int error) {
  failures[static_cast<int>(call)].store(error);
}

void ResetFileCallFailuresForTesting() {
  for (auto& failure : failures) failure.store(0);
}

extern "C" int __wrap_flock(int fd, int operation) {
  // Any error value other than 0 makes the call fail without calling flock.
  if (const int error = Failure(FileCall::Flock)) return Fail(error);
  return __real_flock(fd, operation);
}

// Only the exclusive form fails: a file system without it still renames plainly.
extern "C" int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to,
                                unsigned int flags) {
  const int error = Failure(FileCall::ExclusiveRename);
  // A renameat2 call without RENAME_NOREPLACE reaches the real call even while a failure is set.
  if (error != 0 && (flags & RENAME_NOREPLACE) != 0) return Fail(error);
  return __real_renameat2(fromDir, from, toDir, to, flags);
}

extern "C" int __wrap_link(const char* from, const char* to) {
  if (const int error = Failure(FileCall::Link)) return Fail(error);
  return __real_link(from, to);
}
