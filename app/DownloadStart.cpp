#include "app/DownloadStart.h"

#include "app/DownloadDisplay.h"
#include "app/DownloadGlobals.h"
#include "engine/EngineCalls.h"
#include "platform/frame/RunDirectory.h"

void StartDownload(const text::Text& address, const text::Text& fileName,
                   const text::Text& addressProblem) {
  DownloadAddressProblem = addressProblem;
  EngineInit();
  const text::Text runDirectory = frame::RunDirectory();
  TaskParams->Build(address, {}, {}, fileName, runDirectory, false, true, true);
  TaskInfo->Build();
  CurrentTaskId = EngineCreateTask(TaskParams->Address());
  // No task means nothing the progress timer could ever follow: the window would wait for it
  // until the program ends.
  if (CurrentTaskId == 0) {
    ShowFailed("下载失败", "无法创建下载任务");
    return;
  }
  // A task the engine could not start reports its failure and reason to the first tick.
  EngineStartTask(CurrentTaskId);
  ShowDownloading();
}
