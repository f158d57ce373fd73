#pragma once
// Seams for tests of the WinHTTP layer: in the testing library only.

#include <chrono>

namespace winhttp::testing {

// Sets the longest a request may take from its send to the end of its body (about a minute
// in the program); tests shorten it to see the bound hold.
void SetTotalTimeLimit(std::chrono::milliseconds limit);

}  // namespace winhttp::testing
