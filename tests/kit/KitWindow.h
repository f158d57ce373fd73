#pragma once
// A shown top-level window for the kit's controls, and the events they raise, as the frame
// receives them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/kit/ControlWidget.h"

namespace kittest {

struct Event {
  std::int32_t index, first, second;
  bool operator==(const Event&) const = default;
};

class KitWindow : public ::testing::Test {
 protected:
  KitWindow() {
    window_.resize(400, 300);
    window_.move(100, 100);
  }

  // Places `control` in the window and records what it raises.
  template <typename Control>
  Control* Add(int x, int y, int width, int height) {
    auto* control = new Control(&window_);
    control->setGeometry(x, y, width, height);
    control->SetEventSink(
        [this, control](std::int32_t index, std::int32_t first, std::int32_t second) {
          raised_.push_back({control, {index, first, second}});
        });
    return control;
  }

  void Show() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Input as the window system hands it on: presses and keys to a window (where they reach a
  // pop-up first, and the control under the point), and the pointer moved over the screen.
  static void Press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(widget->window()->windowHandle(), button, {},
                      widget->mapTo(widget->window(), at));
  }
  static void Release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(widget->window()->windowHandle(), button, {},
                        widget->mapTo(widget->window(), at));
  }
  static void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Press(widget, at, button);
    Release(widget, at, button);
  }
  static void Key(QWidget* window, Qt::Key key) {
    QTest::keyClick(window->windowHandle(), key);
    QCoreApplication::processEvents();
  }
  static void MovePointer(QWidget* widget, QPoint at) {
    QCursor::setPos(widget->mapToGlobal(at));
    QCoreApplication::processEvents();
  }

  // The events `control` raised so far.
  std::vector<Event> Raised(const kit::ControlWidget* control) const {
    std::vector<Event> events;
    for (const auto& [from, event] : raised_) {
      if (from == control) events.push_back(event);
    }
    return events;
  }

  QWidget window_;
  std::vector<std::pair<const kit::ControlWidget*, Event>> raised_;
};

}  // namespace kittest
