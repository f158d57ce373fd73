/*
 * Runs the program's lifecycle on the frame runtime. InitialiseRuntime sets up the Qt application,
 * enters the run directory and sends each library the start notice. RunMessageLoop runs Qt's loop
 * while windows exist, and EndProgram tears everything down once before exiting. The runtime state
 * shared through detail::State holds the libraries, window descriptions, open windows, exit
 * routine and loop flag.
 */
#include "platform/frame/Program.h"

#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <cstdlib>

#include "platform/frame/DllCommand.h"
#include "platform/frame/FatalError.h"
#include "platform/frame/FrameRuntime.h"
#include "platform/frame/RunDirectory.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Com.h"
#include "platform/win32/SystemPath.h"

namespace frame {
namespace {

void DestroyAllWindows() {
  // Collecting QPointers first keeps deletions out of the map iteration and skips any widget that
  // an earlier deletion already destroyed.
  std::vector<QPointer<QWidget>> widgets;
  for (auto& [id, window] : detail::State().windows) widgets.push_back(window->widget);
  for (QPointer<QWidget>& widget : widgets) delete widget.data();
  detail::State().windows.clear();
}

// Every path the program builds begins with the run directory, and the self-update's batch
// file works in the current directory: a folder that cannot be named exactly or entered would
// send files into another folder, so the program ends here, before it writes anything.
void EnterRunDirectory() {
  const text::Text directory = RunDirectory();
  if (directory.empty()) FatalError(RunDirectoryRefusal(ExecutableRunDirectory()));
  const std::string systemDirectory = ToSystemPath(directory);
  if (systemDirectory.empty() || ::chdir(systemDirectory.c_str()) != 0) {
    RunDirectoryCheck check;
    check.fault = RunDirectoryFault::CannotEnter;
    check.systemFolder = AnsiToUtf8(directory);
    FatalError(RunDirectoryRefusal(check));
  }
}

}  // namespace

[[noreturn]] void RunApplication(StartRoutine start) {
  detail::EnsureApplication();
  SetFatalErrorPresenter(&detail::ShowFatalErrorBox);
  // A missing start routine ends the program with code 0.
  const int code = start ? start() : 0;
  EndProgram(code);
}

void InitialiseRuntime(std::vector<LinkedLibrary> libraries,
                       std::vector<WindowDescription> windows) {
  detail::EnsureApplication();
  // Set before the run directory is entered, so that a refusal there can be shown in a box.
  SetFatalErrorPresenter(&detail::ShowFatalErrorBox);
  EnterRunDirectory();
  CoInitialize(nullptr);
  detail::Runtime& state = detail::State();
  state.libraries = std::move(libraries);
  state.descriptions = std::move(windows);
  for (const LinkedLibrary& library : state.libraries) {
    if (library.notify) {
      // Libraries are notified in list order, and only after the state holds both the libraries
      // and the descriptions.
      library.notify(kNotifyStart, reinterpret_cast<std::intptr_t>(&SystemNotify), 0);
    }
  }
}

void RegisterExitRoutine(ExitRoutine routine) { detail::State().exitRoutine = routine; }

int RunMessageLoop() {
  detail::Runtime& state = detail::State();
  // Returns 0 at once when no window is open, without entering Qt's loop.
  if (state.windows.empty()) return 0;
  state.loopRunning = true;
  QApplication::exec();
  state.loopRunning = false;
  return 0;
}

[[noreturn]] void EndProgram(int exitCode) {
  // A second call, for example from the exit routine or from a library's end notice, skips the
  // teardown and exits at once with its own code.
  static bool ending = false;
  if (!ending) {
    ending = true;
    detail::Runtime& state = detail::State();
    DestroyAllWindows();
    if (ExitRoutine routine = state.exitRoutine) {
      // Cleared before the call so that the routine runs at most once.
      state.exitRoutine = nullptr;
      routine();
    }
    for (const LinkedLibrary& library : state.libraries) {
      if (library.notify) library.notify(kNotifyEnd, 0, 0);
    }
    ReleaseDllCommands();
    CoUninitialize();
  }
  std::exit(exitCode);
}

void ProcessPendingMessages() {
  // Without an application object there are no events to process, so this does nothing.
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace frame
