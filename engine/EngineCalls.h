#pragma once
// The four calls into the download engine library "xldl.dll", bound by name on first use
// through the frame's DLL command table. Each passes its arguments and returns the engine's
// answer unchanged; none checks anything. Task ids and answers are 32-bit; record addresses
// are pointer-sized.

#include <cstdint>

#include "engine/RecordBuilder.h"

void EngineInit();
// The engine's task id for the download the task-parameter record describes.
std::int32_t EngineCreateTask(RecordAddress taskParamRecord);
std::int32_t EngineStartTask(std::int32_t taskId);
// Non-zero when the engine filled the task-information record.
std::int32_t EngineQueryTaskInfo(std::int32_t taskId, RecordAddress taskInfoRecord);
