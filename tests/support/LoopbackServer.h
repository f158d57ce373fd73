#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and a free port for the engine's tests. Every
// connection carries one exchange. A reply can break off after some body bytes, either by
// closing the connection or by stalling until the test releases it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LoopbackListener.h"

class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;     // names in lower case
    std::chrono::steady_clock::time_point arrived;  // when its head was read whole

    std::string Header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };

  struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent as it stands; with a Transfer-Encoding header, already coded
    std::optional<std::size_t> contentLength;  // announced length; the body's size by default
    bool announceLength = true;                // false: only the handler's own header lines
    std::optional<std::size_t> breakAfter;     // body bytes sent before breaking off
    bool stallAtBreak = false;                 // stall there instead of closing
    int trickleEveryMs = 0;                    // send the body a byte at a time, this far apart
  };

  using Handler = std::function<Reply(const Request&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string Url(const std::string& path) const;
  std::vector<Request> Requests() const;
  void ReleaseStalls();
  // Connections are refused, as when a server closes its listening socket, until ListenAgain.
  void StopListening() { listener_.StopListening(); }
  void ListenAgain() { listener_.ListenAgain(); }

  // A file of `content` with the given validators, each sent when not empty. With
  // `honourRange`, a Range request whose If-Range (when sent) matches a validator gets 206 and
  // the rest; otherwise the whole body with 200.
  static Reply ServeFile(const Request& request, const std::string& content,
                         const std::string& etag, bool honourRange = true,
                         const std::string& lastModified = {});
  // Serves `content` as ServeFile does, but stalls the first answer after `bytes` of its body
  // until the test releases the stalls: a download caught midway with part of its file on disk.
  static Handler FileStallingOnce(const std::string& content, const std::string& etag,
                                  std::size_t bytes);

 private:
  void Serve(int client);

  Handler handler_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stallsReleased_ = false;
  std::vector<Request> requests_;
  LoopbackListener listener_;  // last: it serves at once and must stop before the rest goes
};

// Deterministic bytes of the given length.
std::string PatternBytes(std::size_t length, unsigned seed = 1);

// `content` in the chunked coding: one chunk, the last chunk, then `trailers` (whole lines,
// each ending in CRLF) and the blank line that ends the body.
std::string ChunkedBody(const std::string& content, const std::string& trailers = {});
