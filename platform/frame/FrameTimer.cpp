#include "platform/frame/FrameTimer.h"

#include <limits>

#include "platform/frame/FrameRuntime.h"

namespace frame {

FrameTimer::FrameTimer(WindowId window, ControlId control) : window_(window), control_(control) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { TickNow(); });
}

void FrameTimer::SetPeriod(std::int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == period_) return;
  period_ = milliseconds;
  timer_.stop();
  if (period_ > 0 && !detail::State().manualTimers) {
    timer_.start(
        static_cast<int>(std::min<std::int64_t>(period_, std::numeric_limits<int>::max())));
  }
}

bool FrameTimer::TickNow() {
  if (period_ <= 0) return false;
  // The handler may destroy this timer's window; nothing of the timer is used afterwards.
  detail::RaiseEvent(window_, control_, kTimerTickEvent, 0);
  return true;
}

}  // namespace frame
