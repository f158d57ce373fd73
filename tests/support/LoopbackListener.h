#pragma once
// The socket side of the engine tests' servers: a listener on 127.0.0.1 and a free port that
// serves each connection on a thread of its own and closes it afterwards. It can stop listening
// for a while, as a server that closes its listening socket does, and keeps the port meanwhile.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class LoopbackListener {
 public:
  using Serve = std::function<void(int client)>;

  // Starts taking connections at once.
  explicit LoopbackListener(Serve serve);
  ~LoopbackListener() { Stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Port() const { return port_; }
  // Raised by Stop: a connection that could go on for long ends when it sees it.
  bool Stopping() const { return stopping_; }
  // Takes no further connections and waits for those being served. Anything a connection may
  // wait on must be released first.
  void Stop();
  // Connections to the port are refused until ListenAgain; no one else can take the port.
  void StopListening();
  void ListenAgain();

 private:
  void AcceptLoop();

  Serve serve_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listening_{true};
  std::vector<std::thread> connections_;  // touched by the acceptor only, until it ends
  std::thread acceptor_;
};

// Sends every byte, false when the peer has gone.
bool SendAll(int fd, const char* data, std::size_t length);

// A connected socket to 127.0.0.1:port, -1 when nothing listens there.
int ConnectToLoopback(int port);
