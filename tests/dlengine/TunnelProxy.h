#pragma once
// An HTTP proxy on 127.0.0.1 and a free port that answers CONNECT and then relays the
// tunnel's bytes both ways, as a proxy does for https addresses. The target port is taken
// from the CONNECT line; the target host is always 127.0.0.1.

#include <atomic>
#include <string>

#include "tests/support/LoopbackListener.h"

class TunnelProxy {
 public:
  TunnelProxy() : listener_([this](int client) { Relay(client); }) {}
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()); }
  // Tunnels opened so far.
  int Tunnels() const { return tunnels_; }

 private:
  void Relay(int client);

  std::atomic<int> tunnels_{0};
  LoopbackListener listener_;  // last: it relays at once and must stop before the rest goes
};
