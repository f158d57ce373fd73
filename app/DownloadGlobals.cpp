/*
 * Defines the download globals; both task records stay null until CreateGlobalObjects runs at
 * start.
 */
#include "app/DownloadGlobals.h"

std::unique_ptr<TaskParamRecord> TaskParams;
std::unique_ptr<TaskInfoRecord> TaskInfo;
std::int32_t CurrentTaskId = 0;
text::Text DownloadAddressProblem;

void CreateGlobalObjects() {
  TaskParams = std::make_unique<TaskParamRecord>();
  TaskInfo = std::make_unique<TaskInfoRecord>();
}
