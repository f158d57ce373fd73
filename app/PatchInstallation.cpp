#include "app/PatchInstallation.h"

#include "app/MainWindowIds.h"
#include "archive/ExtractZip.h"
#include "platform/frame/Files.h"
#include "platform/frame/LibraryCommandCall.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"

void PatchInstallationCheck() {
  const frame::Text runDirectory = frame::RunDirectory();
  const frame::Text archivePath = runDirectory + "\\update.zip";
  if (!frame::FileExists(archivePath)) return;
  // The result is not looked at: the progress events tell the user what came of it.
  frame::CallLibraryCommand(&ExtractZip, {frame::ControlReference(kMainWindow, kArchiveControl),
                                          frame::TextArgument(archivePath.c_str()),
                                          frame::TextArgument(runDirectory.c_str())});
}

void OnArchiveProgress(std::int32_t percent) {
  if (percent != 100) return;
  frame::MessageBox("补丁安装完成！", frame::kButtonsOk, "提示");
  frame::SetProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod, 500);
}

void OnCleanupTimer() {
  frame::SetProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod, 0);
  frame::DeleteFile(frame::RunDirectory() + "\\update.zip");
}
