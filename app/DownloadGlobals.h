#pragma once
// The download globals: made at start, destroyed by the exit routine.

#include <cstdint>
#include <memory>

#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"
#include "platform/text/Text.h"

extern std::unique_ptr<TaskParamRecord> TaskParams;
extern std::unique_ptr<TaskInfoRecord> TaskInfo;
extern std::int32_t CurrentTaskId;
// What was known against the running download's address before the engine was given it, in
// the user's words: why no usable address could be had. Empty when nothing is known.
extern text::Text DownloadAddressProblem;

// Makes both task-record objects, each with its own empty builder; no record exists yet.
void CreateGlobalObjects();
