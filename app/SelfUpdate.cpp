#include "app/SelfUpdate.h"

#include <cfloat>
#include <cmath>
#include <string_view>

#include "app/DownloadGlobals.h"
#include "app/DownloadStart.h"
#include "app/PatchInstallation.h"
#include "app/ProgramVersion.h"
#include "app/UpdateList.h"
#include "app/UpdateServer.h"
#include "platform/dlengine/XlDownload.h"
#include "platform/frame/Files.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/StartProgram.h"
#include "platform/text/Number.h"
#include "platform/text/TextBetween.h"
#include "platform/win32/ExecutableImage.h"
#include "platform/win32/SystemPath.h"

#ifdef UPDATER_TESTING
#include "app/SelfUpdateTesting.h"
#endif

double CurrentVersion = 0;
double OfferedVersion = 0;

namespace {

#ifdef UPDATER_TESTING
std::function<bool(const text::Text&)>& BatchRunnerForTesting() {
  static std::function<bool(const text::Text&)> runner;
  return runner;
}
#endif

// The version is kept in single precision; a value past its range becomes infinite.
double ToSinglePrecision(double value) {
  if (std::fabs(value) > FLT_MAX) return value < 0 ? -INFINITY : INFINITY;
  return static_cast<float>(value);
}

}  // namespace

#ifdef UPDATER_TESTING
void SetBatchRunnerForTesting(std::function<bool(const text::Text& commandLine)> runner) {
  BatchRunnerForTesting() = std::move(runner);
}
#endif

void VersionCheck() {
  CurrentVersion = kProgramVersion;
  const text::Text versionText = text::TextBetween(UpdateListText, "exe V.", "</a>");
  OfferedVersion = ToSinglePrecision(text::TextToNumber(versionText));
  if (text::AtLeast(CurrentVersion, OfferedVersion)) return;
  if (frame::MessageBox("检测到有新版本，是否更新？", frame::kButtonsOkCancel, "提示") !=
      frame::kAnswerOk) {
    return;
  }
  StartDownload(NewUpdaterAddress(), "update.exe");
}

void SelfUpdateCheck() {
  const text::Text runDirectory = frame::RunDirectory();
  const text::Text newCopy = runDirectory + "\\update(1).exe";
  if (!frame::FileExists(newCopy)) return;
  // The batch file deletes the running copy before it renames the new one, so what arrived
  // must be a whole program for this machine before anything is swapped: an error page, a
  // cut-off file or a folder would leave no updater at all. A download that is still under
  // way (downloading, or starting or stopping) is looked at again on the next tick.
  const std::int32_t state = TaskInfo->State();
  if (state == xldl::kStateDownloading || state == xldl::kStateStartPending ||
      state == xldl::kStateStopPending) {
    return;
  }
  // The batch renames the new copy once it has deleted the running one, so a copy it could not
  // rename (another user's file in a sticky folder, a link) is refused as well.
  if (state != xldl::kStateComplete || !frame::CanRenameInItsFolder(newCopy) ||
      !IsLoadableImage(ToSystemPath(newCopy), ImageKind::Program)) {
    // A folder of that name, or a file that cannot be removed, stays: the box says so and
    // names it, since it comes back after every completed download until it is gone.
    frame::MessageBox(frame::DeleteFile(newCopy)
                          ? "下载的新版本不是可运行的更新程序，已删除；继续使用当前版本。"
                          : "下载的新版本不是可运行的更新程序，但无法删除更新程序文件夹中的"
                            "“update(1).exe”，请手动删除；继续使用当前版本。",
                      frame::kButtonsOk, "提示");
    return;
  }
  // The batch ends this process without a word: an installed archive whose deletion is still
  // due goes first, or the next completed download would unpack it again.
  CleanUpNowIfDue();
  const text::Text batch = runDirectory + "\\up.bat";
  // A start that ended while writing the batch left only its temporary name.
  frame::RemoveUnfinishedFile(batch);
  // Only the batch just written is started, never one that someone else left at the name.
  if (!frame::WriteToFile(batch, UpBatchBytes())) return;
  // Quoted, so that a run directory with blanks in its path still names the batch file.
  const text::Text commandLine = "\"" + batch + "\"";
#ifdef UPDATER_TESTING
  if (BatchRunnerForTesting()) {
    BatchRunnerForTesting()(commandLine);
    return;
  }
#endif
  frame::StartProgram(commandLine);
}
