/*
 * Relay serves one proxy client. It reads a CONNECT request head, connects to the named port on
 * loopback, answers 200 and counts the tunnel. It then copies bytes both ways until either end
 * closes or fails, or the listener stops.
 */
#include "tests/dlengine/TunnelProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr std::size_t kMaxConnectHead = 8 * 1024;

}  // namespace

void TunnelProxy::Relay(int client) {
  std::string head;
  char byte = 0;
  // Reading one byte at a time consumes nothing past the blank line that ends the head. The head
  // is capped at 8 KiB.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxConnectHead) {
    if (recv(client, &byte, 1, 0) != 1) return;
    head.push_back(byte);
  }
  // "CONNECT host:port HTTP/1.1"
  if (head.rfind("CONNECT ", 0) != 0) return;
  std::size_t end = head.find(' ', 8);
  std::size_t colon = head.rfind(':', end);
  if (end == std::string::npos || colon == std::string::npos || colon < 8) return;
  int server = ConnectToLoopback(std::atoi(head.substr(colon + 1, end - colon - 1).c_str()));
  if (server < 0) return;
  const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (SendAll(client, established.data(), established.size())) {
    ++tunnels_;
    char buffer[16384];
    bool open = true;
    while (open && !listener_.Stopping()) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      // The 50 ms timeout makes the loop recheck `Stopping()` even when neither end sends
      // anything.
      if (poll(ends, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (ends[i].revents == 0) continue;
        ssize_t n = recv(ends[i].fd, buffer, sizeof buffer, 0);
        // A closed end, a receive error or a failed send on the other side ends the tunnel in both
        // directions.
        open = n > 0 && SendAll(ends[1 - i].fd, buffer, static_cast<std::size_t>(n));
      }
    }
  }
  close(server);
}
