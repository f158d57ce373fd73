#pragma once
// The figures of one task that the transfer thread writes and queries read.

#include <atomic>
#include <cstdint>

#include "platform/dlengine/SpeedMeter.h"

namespace xldl {

struct TaskProgress {
  std::atomic<std::int64_t> totalSize{0};   // 0 while unknown
  std::atomic<std::int64_t> present{0};     // bytes of the file so far, resumed ones included
  std::atomic<std::int64_t> fromOrigin{0};  // bytes this task received from the server
  std::atomic<bool> fileCreated{false};
  std::atomic<bool> originResponded{false};
  SpeedMeter speed;
};

}  // namespace xldl
