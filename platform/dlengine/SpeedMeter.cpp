/*
 * Samples at least 250 ms apart are kept oldest first and pruned to the window. The speed is
 * measured from the oldest sample no older than the window: 600000 bytes more than a sample 3 s
 * old gives 200000 bytes per second.
 */
#include "platform/dlengine/SpeedMeter.h"

namespace xldl {

void SpeedMeter::Sample(std::int64_t bytes, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Calls within 250 ms of the last kept sample are dropped.
  if (!points_.empty() && now - points_.back().time < kSampleEvery) return;
  points_.push_back(Point{now, bytes});
  // Keep one sample at or before the window's start so the window stays full.
  while (points_.size() > 2 && now - points_[1].time >= kWindow) points_.pop_front();
}

std::int64_t SpeedMeter::BytesPerSecond(std::int64_t bytesNow, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  for (const Point& point : points_) {
    if (now - point.time > kWindow) continue;
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - point.time).count();
    if (elapsed <= 0) return 0;
    std::int64_t bytes = bytesNow - point.bytes;
    return bytes <= 0 ? 0
                      : static_cast<std::int64_t>(static_cast<double>(bytes) * 1e6 /
                                                  static_cast<double>(elapsed));
  }
  return 0;
}

void SpeedMeter::Reset() {
  std::lock_guard lock(mutex_);
  points_.clear();
}

}  // namespace xldl
