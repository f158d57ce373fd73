#pragma once
// Seams for tests of the frame's HTTP read: in the testing library only.

#include <chrono>

namespace frame::testing {

// Sets the longest the read may take from its start (a minute in the program); tests shorten
// it to see the bound hold.
void SetHttpReadTimeLimit(std::chrono::milliseconds limit);

}  // namespace frame::testing
