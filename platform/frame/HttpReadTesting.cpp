/*
 * Reads and sets the shared atomic limits that the HTTP read consults, so that tests can shorten
 * its overall time and its slow-transfer window.
 */
#include "platform/frame/HttpReadTesting.h"

#include "platform/frame/HttpReadLimit.h"

namespace frame::testing {

std::chrono::milliseconds HttpReadTimeLimit() {
  return std::chrono::milliseconds(detail::httpReadTimeLimit.load());
}

void SetHttpReadTimeLimit(std::chrono::milliseconds limit) {
  detail::httpReadTimeLimit = limit.count();
}

void SetHttpReadSlowWindow(std::chrono::seconds window) {
  detail::httpReadSlowSeconds = static_cast<long>(window.count());
}

}  // namespace frame::testing
