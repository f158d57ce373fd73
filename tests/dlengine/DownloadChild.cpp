// A second process that downloads through the engine as the updater does: into the run
// directory given first (which holds the engine library), from the address given second, under
// the name given third. It prints the task's final state and failure code ("4 0") and ends.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/EngineCalls.h"
#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"
#include "platform/frame/DllCommand.h"
#include "platform/frame/RunDirectoryTesting.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  frame::SetRunDirectoryForTesting(argv[1]);
  TaskParamRecord params;
  TaskInfoRecord info;
  EngineInit();
  params.Build(argv[2], {}, {}, argv[3], argv[1], false, true, true);
  info.Build();
  const std::int32_t id = EngineCreateTask(params.Address());
  EngineStartTask(id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::int32_t state = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (EngineQueryTaskInfo(id, info.Address()) != 0) {
      state = info.State();
      if (state == 1 || state == 2 || state == 4) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("%d %d\n", state, info.FailCode());
  frame::ReleaseDllCommands();
  return 0;
}
