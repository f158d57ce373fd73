/*
 * Wraps a QTimer so that each timeout raises a tick event on the timer's window control. In the
 * testing mode the QTimer is never started, and ticks come only through TickNow.
 */
#include "platform/frame/FrameTimer.h"

#include <limits>

#include "platform/frame/FrameRuntime.h"

#ifdef UPDATER_TESTING
#include "platform/frame/FrameTesting.h"
#endif

namespace frame {

#ifdef UPDATER_TESTING
namespace {
bool manualTimersForTesting = false;
}  // namespace

void testing::SetManualTimers(bool manual) { manualTimersForTesting = manual; }
#endif

FrameTimer::FrameTimer(WindowId window, ControlId control) : window_(window), control_(control) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { TickNow(); });
}

void FrameTimer::SetPeriod(std::int64_t milliseconds) {
  // A negative period counts as 0, which means stopped. An equal period returns early, so a
  // running timer keeps its phase.
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == period_) return;
  period_ = milliseconds;
  timer_.stop();
#ifdef UPDATER_TESTING
  if (manualTimersForTesting) return;
#endif
  if (period_ > 0) {
    // QTimer takes an int: a period of 3,000,000,000 ms starts the timer at 2,147,483,647 ms.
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
