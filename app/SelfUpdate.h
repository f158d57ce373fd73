#pragma once
#include <functional>

#include "platform/text/Text.h"

extern double CurrentVersion;
extern double OfferedVersion;

// Last step of start-up: offers the newer updater that the update list names.
void VersionCheck();
// Last completion step: swaps in "update(1).exe" through "up.bat" when it exists.
void SelfUpdateCheck();

// The batch file that ends the running updater, puts "update(1).exe" in its place and starts
// it: six CRLF-separated lines, 146 bytes, no line end after the last.
frame::Bytes UpBatchBytes();

namespace detail {
// While set, starts the batch file in place of the frame's start-program service; an empty
// function gives the service back. Set only by the testing library (SelfUpdateTesting.h),
// which tests link and the program does not: the real batch ends every process named
// update.exe.
void SetBatchRunner(std::function<bool(const frame::Text& commandLine)> runner);
}  // namespace detail
