#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "tests/support/LoopbackSocket.h"

namespace {

constexpr int kBacklog = 64;

// A listener bound to its port by number: the kernel takes back a port it picked when the
// socket stops listening, and one asked for by number stays bound. The port is held by a
// second socket meanwhile, so that no one else gets it in between.
int ListenOnAPortOfItsOwn(int& port) {
  const int holder = loopback::BindFreePort(-1, port);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  sockaddr_in address = loopback::LoopbackAddress(port);
  const bool listening = fd >= 0 &&
                         setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                         bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                         listen(fd, kBacklog) == 0;
  const int error = errno;
  close(holder);
  if (!listening) {
    if (fd >= 0) close(fd);
    throw std::system_error(error, std::generic_category(), "listen on a port of its own");
  }
  return fd;
}

}  // namespace

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
  listener_ = ListenOnAPortOfItsOwn(port_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackListener::StopListening() {
  listening_ = false;
  // On Linux a listening socket shut down for reading stops listening and stays bound.
  shutdown(listener_, SHUT_RD);
}

void LoopbackListener::ListenAgain() {
  if (listen(listener_, kBacklog) != 0) {
    throw std::system_error(errno, std::generic_category(), "listen again");
  }
  listening_ = true;
}

void LoopbackListener::Stop() {
  if (!acceptor_.joinable()) return;
  stopping_ = true;
  acceptor_.join();
  close(listener_);
  for (std::thread& connection : connections_) connection.join();
  connections_.clear();
}

void LoopbackListener::AcceptLoop() {
  while (!stopping_) {
    if (!listening_) {
      poll(nullptr, 0, 5);
      continue;
    }
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    connections_.emplace_back([this, client] {
      serve_(client);
      close(client);
    });
  }
}

bool SendAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

int ConnectToLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback::LoopbackAddress(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}
