#pragma once
// One download into a temporary file beside the target: resumes a partial file of the same
// address with a checked Range request, starts over when the server sends the whole body,
// follows redirects (never from https down to http) and stops when asked. Runs on the
// task's own thread; memory use does not depend on the file's size.

#include <cstdint>
#include <string>

#include "platform/dlengine/StopSignal.h"
#include "platform/dlengine/TaskProgress.h"
#include "platform/dlengine/TaskRequest.h"

namespace xldl {

struct TransferOutcome {
  std::int32_t failCode = 0;  // a FailCode, 0 on success
  bool stopped = false;
};

// `tempPath` receives the body; `infoPath` the resume information. On success the whole
// body is in `tempPath` and the file is closed.
TransferOutcome RunTransfer(const TaskRequest& request, const std::string& tempPath,
                            const std::string& infoPath, TaskProgress& progress, StopSignal& stop);

}  // namespace xldl
