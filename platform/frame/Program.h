#pragma once
// The application frame's process: start, message loop, exit sequence.

#include <cstdint>
#include <vector>

#include "platform/frame/LinkedLibrary.h"
#include "platform/frame/WindowDescription.h"

namespace frame {

using StartRoutine = int (*)();
using ExitRoutine = void (*)();

// The program's entry: prepares the window system, installs the fatal-error box, runs the
// start routine and then the exit sequence with its answer as the exit code.
[[noreturn]] void RunApplication(StartRoutine start);

// The start routine's first step: the run directory made the current directory, COM
// initialised where the layer offers it, every linked library told of the start (notify code
// 1 with the frame's system notify entry), the window descriptions kept for loading. A run
// directory that cannot be held exactly as a Text or cannot be entered is the fatal error
// that names the folder and why (RunDirectoryRefusal); nothing has been written by then.
void InitialiseRuntime(std::vector<LinkedLibrary> libraries,
                       std::vector<WindowDescription> windows);

// The one exit routine, run by the orderly exit sequence after the windows are destroyed and
// never after a fatal runtime error. A later registration replaces an earlier one.
void RegisterExitRoutine(ExitRoutine routine);

// Creates the window and all its controls from its description, delivers its created event
// and then shows it. A window that cannot be loaded is the fatal error "载入启动窗口失败".
void LoadWindow(WindowId window);

// Delivers events, timer ticks and window messages on this thread; returns 0 when the last
// window is destroyed (at once when none is loaded).
int RunMessageLoop();

// The exit sequence: windows destroyed, the exit routine run, the libraries told of the end
// (notify code 6), every DLL bound for a DLL command released, COM uninitialised; then the
// process ends with `exitCode`.
[[noreturn]] void EndProgram(int exitCode);

// Lets the window system deliver what is waiting (input, paints, timer ticks) and returns.
void ProcessPendingMessages();

}  // namespace frame
