#pragma once
// Seams for tests of the frame's HTTP read.

#include <chrono>

namespace frame::testing {

// The longest the read may take from its start (a minute in the program); tests shorten it
// to see the bound hold.
std::chrono::milliseconds HttpReadTimeLimit();
void SetHttpReadTimeLimit(std::chrono::milliseconds limit);

}  // namespace frame::testing
