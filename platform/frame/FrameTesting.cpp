/*
 * Drives and reads the frame's windows from tests. Private lookups turn a window id and a control
 * id into the widget held by the runtime state. Each probe then either sends synthetic Qt events
 * straight to that widget or reads its properties. An unknown id or a widget already gone makes a
 * probe do nothing or answer false, 0 or an empty text. ResetRuntime tears the shared runtime
 * state down so that the next test starts empty.
 */
#include "platform/frame/FrameTesting.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>

#include "platform/frame/FrameRuntime.h"
#include "platform/frame/FrameTimer.h"
#include "platform/kit/ComboboxEx.h"

namespace frame::testing {
namespace {

// Null when the control is not loaded, and also when its widget has been deleted, since the
// QPointer then reads as null.
QWidget* ControlWidgetOf(WindowId window, ControlId control) {
  detail::LoadedControl* loaded = detail::FindControl(window, control);
  return loaded ? loaded->widget.data() : nullptr;
}

// Also null when the control exists but its widget is not a ComboboxEx, so the combo-box probes
// below answer 0, empty or false for other controls.
kit::ComboboxEx* ComboBoxOf(WindowId window, ControlId control) {
  return dynamic_cast<kit::ComboboxEx*>(ControlWidgetOf(window, control));
}

QWidget* WindowWidgetOf(WindowId window) {
  auto& windows = detail::State().windows;
  auto found = windows.find(window);
  return found == windows.end() ? nullptr : found->second->widget.data();
}

}  // namespace

void DismissMessageBox() {
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
}

bool TickTimer(WindowId window, ControlId timer) {
  detail::LoadedControl* loaded = detail::FindControl(window, timer);
  // Three cases give false: no such control, a control without a timer, or a timer whose period is
  // 0.
  return loaded && loaded->timer && loaded->timer->TickNow();
}

void PressLeftButton(WindowId window, ControlId control) {
  QWidget* widget = ControlWidgetOf(window, control);
  if (!widget) return;
  // The press lands on the widget's centre: an 80 by 25 widget gets (40.0, 12.5).
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers synchronously, so the handler has run when this returns; no release is
  // sent.
  QApplication::sendEvent(widget, &press);
}

void MovePointerOnto(WindowId window, ControlId control) {
  QWidget* widget = ControlWidgetOf(window, control);
  if (!widget) return;
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QEnterEvent enter(local, local, widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &enter);
}

void DragWindowFace(WindowId window, int x, int y, int dx, int dy) {
  QWidget* widget = WindowWidgetOf(window);
  if (!widget) return;
  const QPointF from(x, y);
  const QPointF to(x + dx, y + dy);
  const QPointF fromGlobal = widget->mapToGlobal(from);
  // Both global points are computed before any event is sent, so a window that moves while
  // handling the press or the move still sees the drag end exactly (dx, dy) from where it began.
  const QPointF toGlobal = fromGlobal + QPointF(dx, dy);
  QMouseEvent press(QEvent::MouseButtonPress, from, fromGlobal, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  // The move names no button as its cause but reports the left button as held, and the release
  // then clears it, as a real drag does.
  QMouseEvent move(QEvent::MouseMove, to, toGlobal, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, toGlobal, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void WindowPosition(WindowId window, int& x, int& y) {
  QWidget* widget = WindowWidgetOf(window);
  // An unknown or deleted window reads as (0, 0).
  x = widget ? widget->x() : 0;
  y = widget ? widget->y() : 0;
}

bool IsWindowShown(WindowId window) {
  QWidget* widget = WindowWidgetOf(window);
  return widget && widget->isVisible();
}

bool IsFrameless(WindowId window) {
  QWidget* widget = WindowWidgetOf(window);
  return widget && widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool IsControlShown(WindowId window, ControlId control) {
  QWidget* widget = ControlWidgetOf(window, control);
  return widget && widget->isVisible();
}

int ItemCount(WindowId window, ControlId comboBox) {
  kit::ComboboxEx* box = ComboBoxOf(window, comboBox);
  return box ? box->ItemCount() : 0;
}

text::Text ItemText(WindowId window, ControlId comboBox, int index) {
  kit::ComboboxEx* box = ComboBoxOf(window, comboBox);
  return box ? box->ItemText(index) : text::Text();
}

bool IsListOpen(WindowId window, ControlId comboBox) {
  kit::ComboboxEx* box = ComboBoxOf(window, comboBox);
  return box && box->IsListOpen();
}

void DestroyWindow(WindowId window) {
  // Deleting a null pointer does nothing, so an unknown id or an already destroyed window is
  // harmless.
  QPointer<QWidget> widget = WindowWidgetOf(window);
  delete widget.data();
}

void ResetRuntime() {
  detail::Runtime& state = detail::State();
  // Widgets are collected first so that no deletion runs while the map is being iterated. A
  // QPointer turns null for any widget that an earlier deletion already destroyed, such as a child
  // window, so no widget is deleted twice.
  std::vector<QPointer<QWidget>> widgets;
  for (auto& [id, window] : state.windows) widgets.push_back(window->widget);
  for (QPointer<QWidget>& widget : widgets) delete widget.data();
  state.windows.clear();
  state.libraries.clear();
  state.descriptions.clear();
  // The loop flag, manual timers, the answerer and the shown notices are reset too, so that no
  // setting from one test is still in effect in the next.
  state.exitRoutine = nullptr;
  state.loopRunning = false;
  SetManualTimers(false);
  SetMessageBoxAnswerer(nullptr);
  detail::ForgetWindowShownNoticesForTesting();
}

}  // namespace frame::testing
