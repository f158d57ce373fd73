#pragma once
// The window frame's process-wide state: the library list, the window descriptions, the loaded
// windows with their controls, and the event dispatch. User-interface thread only.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/frame/LinkedLibrary.h"
#include "platform/frame/Program.h"
#include "platform/frame/WindowDescription.h"
#include "platform/kit/ControlWidget.h"

namespace frame {

class FrameTimer;

namespace detail {

struct LoadedControl {
  const ControlDescription* description = nullptr;
  std::uint32_t typeCode = 0;
  QPointer<kit::ControlWidget> widget;  // the kit's controls
  std::unique_ptr<FrameTimer> timer;    // the frame's timers
  std::intptr_t libraryObject = 0;      // controls of other libraries
  // Common properties of controls that have no widget of ours.
  int left = 0, top = 0, width = 0, height = 0;
  std::int64_t tag = 0;
  std::int64_t cursor = 0;
  bool visible = true;
  bool disabled = false;

  LoadedControl();
  ~LoadedControl();
  LoadedControl(LoadedControl&&) noexcept;
  LoadedControl& operator=(LoadedControl&&) noexcept;
};

struct LoadedWindow {
  const WindowDescription* description = nullptr;
  QPointer<QWidget> widget;
  text::Text title;
  std::int64_t tag = 0;
  std::map<ControlId, LoadedControl> controls;
};

struct Runtime {
  std::vector<LinkedLibrary> libraries;
  std::vector<WindowDescription> descriptions;
  std::map<WindowId, std::unique_ptr<LoadedWindow>> windows;
  ExitRoutine exitRoutine = nullptr;
  bool loopRunning = false;
};

Runtime& State();

#ifdef UPDATER_TESTING
// In the testing library: forgets the hook set by testing::SetWindowShownHook and drops the
// notices already queued for it.
void ForgetWindowShownNoticesForTesting();
#endif

// Creates the window system's application object once per process.
void EnsureApplication();
// The fatal-error box, as installed into FatalError.
void ShowFatalErrorBox(std::string_view fullText);

LoadedWindow& RequireWindow(WindowId window);
// The loaded control; a control that is not loaded is the frame's fatal runtime error.
LoadedControl& RequireControl(WindowId window, ControlId control);
LoadedControl* FindControl(WindowId window, ControlId control);

// Runs the handler bound to the record's window, control and event; 1 when one ran.
std::intptr_t Dispatch(EventRecord& record);
std::intptr_t RaiseEvent(WindowId window, ControlId control, std::int32_t eventIndex,
                         std::int32_t argumentCount, std::int32_t first = 0,
                         std::int32_t second = 0);

// Forgets a window whose widget is gone; ends the message loop with the last one.
void ForgetWindow(WindowId window);

}  // namespace detail
}  // namespace frame
