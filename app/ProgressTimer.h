#pragma once
#include <cstdint>

#include "platform/text/Text.h"

// Tick of the one-second progress timer: polls the engine for the current task and writes its
// figures (sizes, remaining time, speed, percent) into the download display, or why it failed;
// stops the timer when the task has ended, and runs the completion block (DownloadCompletion.h)
// when the bar reaches its maximum.
void OnProgressTimer();

// Seconds as hours ":" minutes ":" seconds, each at least two digits.
text::Text FormatDuration(std::int32_t seconds);
