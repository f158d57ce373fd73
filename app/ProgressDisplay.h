#pragma once
#include <cstdint>

#include "platform/text/Text.h"

// Tick of the progress timer: polls the engine for the current task and shows its progress;
// runs the completion block when the bar reaches its maximum.
void OnProgressTimer();

// Seconds as hours ":" minutes ":" seconds, each at least two digits.
frame::Text FormatDuration(std::int32_t seconds);
