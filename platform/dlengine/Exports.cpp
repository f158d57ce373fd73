// The library's four exported functions. Nothing thrown inside may cross the C interface.

#include "platform/dlengine/TaskTable.h"
#include "platform/dlengine/XlDownload.h"

// Four C entry points that hand each call on to the task table from xldl::Tasks(); any exception
// stops at the C border and answers 0. XL_Init only reaches the table, so a failure there shows as
// 0.
#define XLDL_EXPORT __attribute__((visibility("default")))

extern "C" XLDL_EXPORT std::int32_t XL_Init() {
  try {
    xldl::Tasks();
    return 1;
  } catch (...) {
    return 0;
  }
}

extern "C" XLDL_EXPORT std::int32_t XL_CreateTask(const void* taskParams) {
  try {
    return xldl::Tasks().Create(taskParams);
  } catch (...) {
    return 0;
  }
}

extern "C" XLDL_EXPORT std::int32_t XL_StartTask(std::int32_t taskId) {
  try {
    xldl::Task* task = xldl::Tasks().Find(taskId);
    // An unknown task id answers 0 without touching any task; otherwise the task's own Start
    // answer goes back.
    return task == nullptr ? 0 : task->Start();
  } catch (...) {
    return 0;
  }
}

extern "C" XLDL_EXPORT std::int32_t XL_QueryTaskInfoEx(std::int32_t taskId, void* taskInfo) {
  try {
    xldl::Task* task = xldl::Tasks().Find(taskId);
    // Either an unknown id or a null record answers 0, and nothing is written.
    if (task == nullptr || taskInfo == nullptr) return 0;
    task->Fill(taskInfo);
    return 1;
  } catch (...) {
    return 0;
  }
}
