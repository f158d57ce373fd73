/*
 * Forwards the engine's four calls to the xldl.dll exports XL_Init, XL_CreateTask, XL_StartTask
 * and XL_QueryTaskInfoEx. Each accessor keeps one DllCommand in a function-local static. Each
 * wrapper casts that command to the library's declared function type before calling it, and record
 * addresses travel as integers until the call.
 */
#include "engine/EngineCalls.h"

#include "platform/dlengine/XlDownload.h"
#include "platform/frame/DllCommand.h"

namespace {

// The engine's functions as the library declares them; they clean up after the caller (cdecl),
// on x86-64 the only form.
using InitFunction = decltype(&XL_Init);
using CreateTaskFunction = decltype(&XL_CreateTask);
using StartTaskFunction = decltype(&XL_StartTask);
using QueryTaskInfoFunction = decltype(&XL_QueryTaskInfoEx);

// The static is constructed on this accessor's first call and reused by every later one.
frame::DllCommand& XlInit() {
  static frame::DllCommand command("xldl.dll", "XL_Init");
  return command;
}
frame::DllCommand& XlCreateTask() {
  static frame::DllCommand command("xldl.dll", "XL_CreateTask");
  return command;
}
frame::DllCommand& XlStartTask() {
  static frame::DllCommand command("xldl.dll", "XL_StartTask");
  return command;
}
frame::DllCommand& XlQueryTaskInfoEx() {
  static frame::DllCommand command("xldl.dll", "XL_QueryTaskInfoEx");
  return command;
}

}  // namespace

void EngineInit() { XlInit().As<InitFunction>()(); }

std::int32_t EngineCreateTask(RecordAddress taskParamRecord) {
  return XlCreateTask().As<CreateTaskFunction>()(reinterpret_cast<const void*>(taskParamRecord));
}

std::int32_t EngineStartTask(std::int32_t taskId) {
  return XlStartTask().As<StartTaskFunction>()(taskId);
}

// The info record is passed writable; the benchmark retries whenever this returns zero.
std::int32_t EngineQueryTaskInfo(std::int32_t taskId, RecordAddress taskInfoRecord) {
  return XlQueryTaskInfoEx().As<QueryTaskInfoFunction>()(taskId,
                                                         reinterpret_cast<void*>(taskInfoRecord));
}
