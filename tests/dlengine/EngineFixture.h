#pragma once
// A run directory of its own with the engine library in it, the two task records, and the
// calls the updater makes to start a download and follow it.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/EngineCalls.h"
#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"
#include "platform/dlengine/XlDownload.h"
#include "platform/frame/DllCommand.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/WaitUntil.h"

// The engine's second is the test program's choice: engine_tests shrink it (FastEngineClock.cpp),
// the outage tests keep real seconds.

inline bool Exists(const std::string& path) {
  struct stat entry {};
  return lstat(path.c_str(), &entry) == 0;
}

inline int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

class EngineDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Library(), ReadFile(XLDL_LIBRARY_PATH));
    frame::SetRunDirectoryForTesting(Dir());
  }

  void TearDown() override { frame::ReleaseDllCommands(); }

  std::int32_t Start(const std::string& url, const std::string& name, bool resume = true,
                     const std::string& saveDir = {}) {
    EngineInit();
    params_.Build(url, {}, {}, name, saveDir.empty() ? Dir() : saveDir, false, true, resume);
    info_.Build();
    std::int32_t id = EngineCreateTask(params_.Address());
    EngineStartTask(id);
    return id;
  }

  // Polls like the progress display until the state is final; the cap only keeps a broken
  // engine from hanging the run.
  std::int32_t WaitForEnd(std::int32_t id) {
    std::int32_t state = 0;
    const bool ended = WaitUntil([&] {
      if (EngineQueryTaskInfo(id, info_.Address()) == 0) return false;
      state = info_.State();
      statesSeen_.push_back(state);
      return state == 1 || state == 2 || state == 4;
    });
    if (ended) return state;
    ADD_FAILURE() << "task " << id << " never ended";
    return 0;
  }

  // Polls until the task is downloading with at least `bytes` on disk.
  void WaitForBytes(std::int32_t id, std::int64_t bytes) {
    const bool reached = WaitUntil([&] {
      EngineQueryTaskInfo(id, info_.Address());
      return info_.State() == xldl::kStateDownloading && info_.Downloaded() >= bytes;
    });
    if (!reached) ADD_FAILURE() << "task " << id << " never reached " << bytes << " bytes";
  }

  std::string Dir() const { return run_.Text(); }
  std::string Path(const std::string& name) const { return Dir() + "/" + name; }
  // The engine library's copy in the run directory.
  std::string Library() const { return Path("xldl.dll"); }

  TempDirectory run_;
  TaskParamRecord params_;
  TaskInfoRecord info_;
  std::vector<std::int32_t> statesSeen_;  // every state WaitForEnd read, in order
};
