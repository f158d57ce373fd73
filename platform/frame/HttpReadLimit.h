#pragma once
// Inside the frame's HTTP read: the longest a read may take from its start, in milliseconds
// (ten minutes), and the seconds below the slow rate after which it gives up (30). The
// program never changes them; the testing library shortens them.

#include <atomic>

namespace frame::detail {

extern std::atomic<long long> httpReadTimeLimit;
extern std::atomic<long> httpReadSlowSeconds;

}  // namespace frame::detail
