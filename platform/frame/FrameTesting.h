#pragma once
// Seams for tests and probes, in the testing library only: they answer message boxes, step
// timers, press controls and read what the window shows without a person at the screen.

#include <cstdint>
#include <functional>

#include "platform/frame/WindowDescription.h"

namespace frame::testing {

// Replaces every message box, the fatal-error box included: the answerer sees text, button
// set and title and decides the answer. An empty function gives the real box back.
using MessageBoxAnswerer = std::function<std::int32_t(const text::Text& text, std::int32_t buttons,
                                                      const text::Text& title)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
// Closes the message box that is waiting on the screen, as its close button would.
void DismissMessageBox();

// With manual timers on, no timer ticks by itself; TickTimer delivers one tick of a running
// timer now and answers false when the timer is stopped.
void SetManualTimers(bool manual);
bool TickTimer(WindowId window, ControlId timer);

// Called inside the message loop once a window has been shown.
void SetWindowShownHook(std::function<void(WindowId)> hook);

// Input as the user gives it: a left-button press (no release) on the control's middle, the
// pointer coming onto the control.
void PressLeftButton(WindowId window, ControlId control);
void MovePointerOnto(WindowId window, ControlId control);
// The left button pressed at a point of the window's face, moved by (dx, dy), released.
void DragWindowFace(WindowId window, int x, int y, int dx, int dy);

// What a window and its controls show.
bool IsWindowShown(WindowId window);
bool IsFrameless(WindowId window);
// Where the window's top-left corner stands on the screen.
void WindowPosition(WindowId window, int& x, int& y);
bool IsControlShown(WindowId window, ControlId control);
int ItemCount(WindowId window, ControlId comboBox);
text::Text ItemText(WindowId window, ControlId comboBox, int index);
bool IsListOpen(WindowId window, ControlId comboBox);

// Destroys the window as the system would (the loop ends with the last one).
void DestroyWindow(WindowId window);

// Forgets every window, library, description and the exit routine, so that the next test
// starts as a fresh process would.
void ResetRuntime();

}  // namespace frame::testing
