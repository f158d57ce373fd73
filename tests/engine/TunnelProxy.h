#pragma once
// An HTTP proxy on 127.0.0.1 and a free port that answers CONNECT and then relays the
// tunnel's bytes both ways, as a proxy does for https addresses. The target port is taken
// from the CONNECT line; the target host is always 127.0.0.1.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TunnelProxy {
 public:
  TunnelProxy();
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  std::string Url() const;
  // Tunnels opened so far.
  int Tunnels() const { return tunnels_; }

 private:
  void AcceptLoop();
  void Relay(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};
