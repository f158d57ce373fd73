#include "app/PatchInstallation.h"

#include "app/MainWindowIds.h"
#include "archive/ExtractZip.h"
#include "platform/frame/Files.h"
#include "platform/frame/LibraryCommandCall.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"

namespace {

// Whether the extraction under way has raised its final event of 100.
bool g_reachedTheEnd = false;

}  // namespace

PatchInstallation PatchInstallationCheck() {
  const text::Text runDirectory = frame::RunDirectory();
  const text::Text archivePath = runDirectory + "\\update.zip";
  if (!frame::FileExists(archivePath)) return PatchInstallation::NoArchive;
  // The progress events tell what came of the run: only a run that unpacked every entry ends
  // with 100. A tick that comes while the message box waits runs a check of its own inside
  // this one, so each check keeps its own answer.
  const bool outer = g_reachedTheEnd;
  g_reachedTheEnd = false;
  frame::CallLibraryCommand(&ExtractZip, {frame::ControlReference(kMainWindow, kArchiveControl),
                                          frame::TextArgument(archivePath.c_str()),
                                          frame::TextArgument(runDirectory.c_str())});
  const bool reached = g_reachedTheEnd;
  g_reachedTheEnd = outer;
  return reached ? PatchInstallation::Installed : PatchInstallation::Failed;
}

void OnArchiveProgress(std::int32_t percent) {
  if (percent != 100) return;
  g_reachedTheEnd = true;
  frame::MessageBox("补丁安装完成！", frame::kButtonsOk, "提示");
  frame::SetProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod, 500);
}

void OnCleanupTimer() {
  frame::SetProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod, 0);
  frame::DeleteFile(frame::RunDirectory() + "\\update.zip");
}

void CleanUpNowIfDue() {
  if (frame::NumberProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod) != 0) {
    OnCleanupTimer();
  }
}
