#pragma once
// Inside the frame's HTTP read: the longest a read may take from its start, in milliseconds
// (a minute). The program never changes it; the testing library shortens it.

#include <atomic>

namespace frame::detail {

extern std::atomic<long long> httpReadTimeLimit;

}  // namespace frame::detail
