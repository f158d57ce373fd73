#pragma once
// One download into a temporary file beside the target: resumes a partial file of the same
// address and the same version with a checked Range request, starts over when the server sends
// the whole body, retries a dropped or stalled link (and, once an answer came, a refused
// reconnect) after growing pauses, follows redirects (never from https down to http) and stops
// when asked. Runs on the task's own thread; memory use does not depend on the file's size.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/dlengine/PrivateFile.h"
#include "platform/dlengine/StopSignal.h"
#include "platform/dlengine/TaskProgress.h"
#include "platform/dlengine/TaskRequest.h"

namespace xldl {

// How long the transfer waits on a silent link and between its attempts.
struct TransferTiming {
  // No byte for this long is a stall; a slow but live link is never one.
  std::chrono::milliseconds stallAfter{60'000};
  // The pause before the first retry; each further pause is twice the one before.
  std::chrono::milliseconds firstPause{1'000};
  int retries = 5;  // after the first attempt: pauses of 1, 2, 4, 8 and 16 seconds

  // The same timing with `unit` in place of a second.
  static TransferTiming WithSecondAs(std::chrono::milliseconds unit);
};

// Real seconds. Only the testing copy of the library (compiled with UPDATER_TESTING) shrinks the
// second to the environment variable XLDL_TIME_UNIT_MS (1 to 1000 ms); the shipped library
// reads nothing of the kind.
TransferTiming TimingForNewTasks();

struct TransferOutcome {
  std::int32_t failCode = 0;  // a FailCode, 0 on success
  bool stopped = false;
};

// `tempPath` receives the body; `infoPath` the resume information. The save directory exists.
// The partial file is taken into `hold` before anything touches it or its information, and
// stays held after the transfer, for the caller to name it final: a file another task holds
// fails the transfer with kFailTargetBusy. On success the whole body is in `tempPath`. A
// failure leaves a partial file only when it holds bytes that a later task may resume; a full
// disk leaves none.
TransferOutcome RunTransfer(const TaskRequest& request, PartialFileHold& hold,
                            const std::string& tempPath, const std::string& infoPath,
                            const TransferTiming& timing, TaskProgress& progress, StopSignal& stop);

}  // namespace xldl
