#pragma once
// A timer control of a window: ticks every `period` milliseconds while the period is above 0.

#include <QObject>
#include <QTimer>
#include <cstdint>

#include "platform/frame/WindowDescription.h"

namespace frame {

class FrameTimer : public QObject {
 public:
  FrameTimer(WindowId window, ControlId control);

  // 0 stops; the period the timer already has changes nothing; another value restarts it.
  void SetPeriod(std::int64_t milliseconds);
  std::int64_t Period() const { return period_; }
  // Delivers one tick now when the timer runs; false when it is stopped.
  bool TickNow();

 private:
  WindowId window_;
  ControlId control_;
  std::int64_t period_ = 0;
  QTimer timer_;
};

}  // namespace frame
