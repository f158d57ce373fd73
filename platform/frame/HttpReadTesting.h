#pragma once
// Seams for tests of the frame's HTTP read: in the testing library only.

#include <chrono>

namespace frame::testing {

// Sets the longest the read may take from its start (ten minutes in the program); tests
// shorten it to see the bound hold.
void SetHttpReadTimeLimit(std::chrono::milliseconds limit);

// Sets how long a server may send below the slow rate before the read gives up (30 seconds in
// the program); whole seconds.
void SetHttpReadSlowWindow(std::chrono::seconds window);

}  // namespace frame::testing
