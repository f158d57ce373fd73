#pragma once
// A download followed tick by tick against the fake engine's script, with the swaps of the
// self-update check counted in place of running the batch file.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "UpdaterWindow.h"
#include "app/DownloadStart.h"
#include "app/SelfUpdateTesting.h"
#include "platform/text/Text.h"

class DownloadTickTest : public UpdaterWindowTest {
 protected:
  // Counts the swaps of the self-update check that ends the completion block, with a new
  // copy that is a program of this machine; `atSwap` runs at each swap.
  void CountSwaps(const std::function<void()>& atSwap = {}) {
    std::filesystem::copy_file("/bin/true", run_.Path() / "update(1).exe");
    SetBatchRunnerForTesting([this, atSwap](const text::Text&) {
      ++swaps_;
      if (atSwap) atSwap();
      return true;
    });
  }

  // Starts the download of the patch archive, from inside Start.
  static void StartArchive() { StartDownload("https://127.0.0.1/a.zip", "update.zip"); }

  // The window after each of two ticks of the archive's download, and whether a third ticked.
  struct TwoTicks {
    WindowView first;
    WindowView second;
    bool tickedAfter = true;
  };
  TwoTicks RunTwoTicks() {
    TwoTicks seen;
    Start([&] {
      StartArchive();
      Tick();
      seen.first = View();
      Tick();
      seen.second = View();
      seen.tickedAfter = Tick();
    });
    return seen;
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
