#pragma once
// Owners for the system's handles, written once: each closes what it holds exactly once,
// when the owner ends, so that no early return leaks a handle and none is closed twice; and
// the one loop that writes a whole buffer to a descriptor. Header-only, so that every layer may use
// them without linking anything.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

// Deleter that closes a pointer handle with the system's own function for it.
template <auto Close>
struct CloseWith {
  template <typename Handle>
  void operator()(Handle* handle) const {
    if (handle != nullptr) Close(handle);
  }
};

// A pointer handle (DIR*, FILE*, ...) and the function that closes it:
// OwnedHandle<DIR, ::closedir>.
template <typename Handle, auto Close>
using OwnedHandle = std::unique_ptr<Handle, CloseWith<Close>>;

// A file descriptor; -1 holds none.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Close(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Hands the descriptor to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  void Close() { Reset(); }

 private:
  int fd_ = -1;
};

// Writes every byte to the descriptor, going on after an interrupted call; false when a write
// fails or writes nothing.
inline bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}
