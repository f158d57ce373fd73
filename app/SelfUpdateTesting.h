#pragma once
// For tests only: in the testing library, which the program does not link.

#include <functional>

#include "platform/text/Text.h"

// Tests start the batch through a runner of their own, since the real one ends every process
// named update.exe. An empty function gives the frame's start-program service back.
void SetBatchRunnerForTesting(std::function<bool(const text::Text& commandLine)> runner);
