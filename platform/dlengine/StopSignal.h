#pragma once
// Asks a running transfer to stop and wakes it from its wait on the network.

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace xldl {

class StopSignal {
 public:
  void Raise() {
    raised_ = true;
    std::lock_guard lock(mutex_);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }
  bool Raised() const { return raised_; }

  // The transfer registers the handle it waits on, and withdraws it before freeing it.
  void Attach(CURLM* multi) {
    std::lock_guard lock(mutex_);
    multi_ = multi;
  }
  void Detach() { Attach(nullptr); }

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  CURLM* multi_ = nullptr;
};

}  // namespace xldl
