#pragma once
// Download speed over a sliding window of the last three seconds: the bytes received since
// the oldest sample in the window, divided by the time since that sample.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace xldl {

class SpeedMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWindow{3000};
  static constexpr std::chrono::milliseconds kSampleEvery{250};

  // Records the byte count now and then; cheap to call often.
  void Sample(std::int64_t bytes, Clock::time_point now = Clock::now());
  // Bytes per second, 0 before two samples.
  std::int64_t BytesPerSecond(std::int64_t bytesNow, Clock::time_point now = Clock::now()) const;
  void Reset();

 private:
  struct Point {
    Clock::time_point time;
    std::int64_t bytes;
  };
  mutable std::mutex mutex_;
  std::deque<Point> points_;
};

}  // namespace xldl
