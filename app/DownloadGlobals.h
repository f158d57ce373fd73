#pragma once
// The download globals: made at start, destroyed by the exit routine.

#include <cstdint>
#include <memory>

#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"

// The engine's states of a task, as the task-information record reports them.
enum TaskState : std::int32_t {
  kTaskFailed = 1,
  kTaskStopped = 2,
  kTaskDownloading = 3,
  kTaskComplete = 4,
  kTaskStarting = 5,
  kTaskStopping = 6,
};

extern std::unique_ptr<TaskParamRecord> TaskParams;
extern std::unique_ptr<TaskInfoRecord> TaskInfo;
extern std::int32_t CurrentTaskId;

// Makes both task-record objects, each with its own empty builder; no record exists yet.
void CreateGlobalObjects();
