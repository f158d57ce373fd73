#pragma once
// Waiting for what another process or thread does, without assuming how long it takes.

#include <unistd.h>

#include <chrono>

// Polls `condition` every 20 ms until it holds or `seconds` have passed on the steady clock,
// however long each poll takes; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    ::usleep(20 * 1000);
  }
  return condition();
}
