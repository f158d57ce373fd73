#include "app/DownloadStart.h"

#include "app/DownloadGlobals.h"
#include "app/MainWindowIds.h"
#include "engine/EngineCalls.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"

void StartDownload(const frame::Text& address, const frame::Text& fileName) {
  using frame::Property;
  EngineInit();
  const frame::Text runDirectory = frame::RunDirectory();
  TaskParams->Build(address, {}, {}, fileName, runDirectory, false, true, true);
  TaskInfo->Build();
  CurrentTaskId = EngineCreateTask(TaskParams->Address());
  EngineStartTask(CurrentTaskId);
  frame::SetProperty(kMainWindow, kProgressTimer, Property::TimerPeriod, 1000);
  frame::SetProperty(kMainWindow, kProgressBar, Property::KitVisible, 1);
  frame::SetProperty(kMainWindow, kStartButton, Property::ButtonDisabled, 1);
  frame::SetProperty(kMainWindow, kStatusLabel, Property::KitVisible, 1);
  frame::SetProperty(kMainWindow, kPercentLabel, Property::KitVisible, 1);
}
