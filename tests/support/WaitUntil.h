#pragma once
// Waiting for what another process or thread does, without assuming how long it takes.

#include <unistd.h>

// Polls `condition` every 20 ms, up to `seconds`; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, int seconds = 30) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (condition()) return true;
    ::usleep(20 * 1000);
  }
  return condition();
}
