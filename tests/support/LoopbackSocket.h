#pragma once
// Sockets on 127.0.0.1 for the tests' own servers: an address, a listener on a port the kernel
// picks, and a port that nothing listens on. A call the system refuses throws, naming the call,
// so that a test fails at the cause rather than later at a connection to nowhere.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <vector>

namespace loopback {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A socket bound to a free port of 127.0.0.1, which goes to `port`; listening with `backlog`
// places in its queue (0 still takes one waiting connection) unless `backlog` is negative.
inline int BindFreePort(int backlog, int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const int one = 1;
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  const char* failed = nullptr;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    failed = "setsockopt";
  } else if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    failed = "bind";
  } else if (backlog >= 0 && listen(fd, backlog) != 0) {
    failed = "listen";
  } else if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    failed = "getsockname";
  }
  if (failed != nullptr) {
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), failed);
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A socket listening on a free port of 127.0.0.1; the port it got goes to `port`.
inline int Listen(int backlog, int& port) { return BindFreePort(backlog, port); }

// A port of 127.0.0.1 that nothing listens on while the test process runs: bound without
// address reuse and never listened on, and held so until the process ends, so that a connection
// to it is refused and no other socket can take the port meanwhile.
inline int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), "bind");
  }
  static std::mutex mutex;
  static std::vector<int> held;
  const std::lock_guard lock(mutex);
  held.push_back(fd);
  return ntohs(address.sin_port);
}

}  // namespace loopback
