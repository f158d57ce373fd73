/*
 * Forwards the testing seam's reads and writes of the whole-request time limit to the transfer
 * code's functions.
 */
#include "platform/win32/WinHttpTesting.h"

#include "platform/win32/WinHttpObjects.h"

namespace winhttp::testing {

std::chrono::milliseconds TotalTimeLimit() { return winhttp::TotalTimeLimit(); }
void SetTotalTimeLimit(std::chrono::milliseconds limit) { winhttp::SetTotalTimeLimit(limit); }

}  // namespace winhttp::testing
