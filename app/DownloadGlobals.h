#pragma once
// The download globals: made at start, destroyed by the exit routine.

#include <cstdint>
#include <memory>

#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"

extern std::unique_ptr<TaskParamRecord> TaskParams;
extern std::unique_ptr<TaskInfoRecord> TaskInfo;
extern std::int32_t CurrentTaskId;

// Makes both task-record objects, each with its own empty builder; no record exists yet.
void CreateGlobalObjects();
