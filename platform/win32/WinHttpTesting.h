#pragma once
// Seams for tests of the WinHTTP layer.

#include <chrono>

namespace winhttp::testing {

// The longest a request may take from its send to the end of its body (about a minute in
// the program); tests shorten it to see the bound hold.
std::chrono::milliseconds TotalTimeLimit();
void SetTotalTimeLimit(std::chrono::milliseconds limit);

}  // namespace winhttp::testing
