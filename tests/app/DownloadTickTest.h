#pragma once
// A download followed tick by tick against the fake engine's script, with the swaps of the
// self-update check counted in place of running the batch file.

#include <cstdint>
#include <filesystem>

#include "UpdaterWindow.h"
#include "app/SelfUpdateTesting.h"
#include "platform/text/Text.h"

class DownloadTickTest : public UpdaterWindowTest {
 protected:
  // Counts the swaps of the self-update check that ends the completion block, with a new
  // copy that is a program of this machine.
  void CountSwaps() {
    std::filesystem::copy_file("/bin/true", run_.Path() / "update(1).exe");
    SetBatchRunnerForTesting([this](const frame::Text&) {
      ++swaps_;
      return true;
    });
  }

  int swaps_ = 0;
};

// One answer of the engine to a task-information query.
inline FakeEngineStep Step(std::int32_t state, std::int64_t total, std::int64_t downloaded,
                           float progress, std::int32_t speed) {
  FakeEngineStep step;
  step.state = state;
  step.totalSize = total;
  step.downloaded = downloaded;
  step.progress = progress;
  step.speed = speed;
  return step;
}
