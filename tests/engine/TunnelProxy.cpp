#include "tests/engine/TunnelProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The most bytes read while looking for the blank line that ends the request head.
constexpr std::size_t kMaxConnectHead = 8 * 1024;

bool SendAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error result instead of SIGPIPE; a
    // partial send is resumed from where it stopped.
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

int ConnectToLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

TunnelProxy::TunnelProxy() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address has port 0, so the kernel picks a free port, which getsockname then reads
  // back.
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TunnelProxy::~TunnelProxy() {
  stopping_ = true;
  acceptor_.join();
  close(listener_);
  for (std::thread& relay : relays_) relay.join();
}

std::string TunnelProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TunnelProxy::AcceptLoop() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // relays_ is shared with the destructor, which joins it after the acceptor has stopped.
    std::lock_guard lock(mutex_);
    relays_.emplace_back([this, client] {
      Relay(client);
      close(client);
    });
  }
}

void TunnelProxy::Relay(int client) {
  std::string head;
  char byte = 0;
  // Reads one byte at a time, so nothing past the head is taken from the socket before the tunnel
  // starts.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxConnectHead) {
    if (recv(client, &byte, 1, 0) != 1) return;
    head.push_back(byte);
  }
  // "CONNECT host:port HTTP/1.1"
  if (head.rfind("CONNECT ", 0) != 0) return;
  std::size_t end = head.find(' ', 8);
  std::size_t colon = head.rfind(':', end);
  if (end == std::string::npos || colon == std::string::npos || colon < 8) return;
  // atoi gives 0 for a port that is not a number, and the connect to it fails.
  int server = ConnectToLoopback(std::atoi(head.substr(colon + 1, end - colon - 1).c_str()));
  if (server < 0) return;
  const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (SendAll(client, established.data(), established.size())) {
    ++tunnels_;
    char buffer[16384];
    bool open = true;
    while (open && !stopping_) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(ends, 2, 50) <= 0) continue;
      // Copies whichever side has data to the other; a closed side, a read error or a failed send
      // ends the tunnel.
      for (int i = 0; i < 2 && open; ++i) {
        if (ends[i].revents == 0) continue;
        ssize_t n = recv(ends[i].fd, buffer, sizeof buffer, 0);
        open = n > 0 && SendAll(ends[1 - i].fd, buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // Only the server socket is closed here; the thread that called Relay closes the client.
  close(server);
}
