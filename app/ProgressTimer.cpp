#include "app/ProgressTimer.h"

#include <cmath>

#include "app/DownloadCompletion.h"
#include "app/DownloadDisplay.h"
#include "app/DownloadGlobals.h"
#include "app/MainWindowIds.h"
#include "engine/EngineCalls.h"
#include "platform/dlengine/XlDownload.h"
#include "platform/frame/Properties.h"
#include "platform/text/Number.h"

namespace {

// What the engine's failure codes say, in the user's words. Codes left out (no record, none
// at all) say nothing the user can act on.
struct FailureText {
  std::int32_t failCode;
  const char* text;
};
constexpr FailureText kFailureTexts[] = {
    {xldl::kFailBadAddress, "下载地址无效"},
    {xldl::kFailBadFileName, "文件名无效"},
    {xldl::kFailNoDirectory, "保存目录不存在"},
    {xldl::kFailCannotWrite, "无法写入文件"},
    {xldl::kFailDiskFull, "磁盘空间不足"},
    {xldl::kFailCannotConnect, "无法连接服务器"},
    {xldl::kFailConnectionLost, "连接中断"},
    {xldl::kFailTimedOut, "连接超时"},
    {xldl::kFailTls, "安全连接失败"},
    {xldl::kFailRedirectRefused, "服务器的跳转不安全"},
    {xldl::kFailBadResponse, "服务器的回应无法使用"},
    {xldl::kFailTargetBusy, "另一个下载正在写入同一文件"},
    {xldl::kFailNoResources, "系统资源不足"},
};

text::Text FailureReason(std::int32_t failCode) {
  if (failCode > xldl::kFailHttpStatusBase && failCode < xldl::kFailHttpStatusBase + 1000) {
    return "服务器返回错误" + text::IntText(failCode - xldl::kFailHttpStatusBase);
  }
  for (const FailureText& entry : kFailureTexts) {
    if (entry.failCode == failCode) return entry.text;
  }
  return {};
}

text::Text SpeedText(std::int32_t bytesPerSecond) {
  const double speed = bytesPerSecond;
  if (text::AtLeast(speed / 1024, 1024)) {
    const float megabytes = static_cast<float>(speed / 1048576);
    return text::DecimalText(text::RoundTo(megabytes, 2)) + "MB/S";
  }
  return text::IntText(text::ToInt(speed / 1024)) + "KB/S";
}

text::Text SizeText(std::int64_t bytes) {
  const double size = static_cast<double>(bytes);
  if (text::AtLeast(size / 1048576, 1024)) return text::FixedText(size / 1073741824, 2) + "GB";
  return text::FixedText(size / 1048576, 2) + "MB";
}

// A part of a duration, at least two digits.
text::Text DurationPart(double part) {
  text::Text text = text::IntText(static_cast<std::int64_t>(part));
  return text::AtLeast(part, 10) ? text : "0" + text;
}

}  // namespace

text::Text FormatDuration(std::int32_t seconds) {
  // A negative count comes only from sizes the engine reports inconsistently; it shows as no
  // time left rather than as a garbled clock.
  if (seconds <= 0) return "00:00:00";
  const double x = seconds;
  const double secondsPart = std::floor(std::fmod(x, 60));
  const double minutesPart = std::floor(std::fmod(x / 60, 60));
  const double hoursPart = std::floor(std::fmod(x / 3600, 60));
  return DurationPart(hoursPart) + ":" + DurationPart(minutesPart) + ":" +
         DurationPart(secondsPart);
}

void OnProgressTimer() {
  using frame::Property;
  if (EngineQueryTaskInfo(CurrentTaskId, TaskInfo->Address()) == 0) return;

  const std::int32_t state = TaskInfo->State();
  // A failed task never completes: the figures of its last tick would stand still with the
  // start button disabled, so the window says what failed and lets the user try again, which
  // the engine resumes where the file ends.
  if (state == xldl::kStateFailed) {
    // An address that could not be had is one the engine cannot use: what kept it from being
    // had is the reason to show.
    const std::int32_t failCode = TaskInfo->FailCode();
    ShowFailed("下载失败", failCode == xldl::kFailBadAddress && !DownloadAddressProblem.empty()
                               ? DownloadAddressProblem
                               : FailureReason(failCode));
    return;
  }
  if (state == xldl::kStateComplete || state == xldl::kStateStopped) {
    frame::SetProperty(kMainWindow, kProgressTimer, Property::TimerPeriod, 0);
  }

  const std::int32_t speed = TaskInfo->Speed();
  const std::int64_t total = TaskInfo->TotalSize();
  const std::int64_t downloaded = TaskInfo->Downloaded();
  const text::Text speedText = SpeedText(speed);
  const text::Text totalText = SizeText(total);
  const text::Text downloadedText = SizeText(downloaded);

  const double percent = static_cast<double>(TaskInfo->Progress()) * 100;
  const text::Text percentText = text::FixedText(percent, 1) + "%";
  const double secondsLeft =
      (static_cast<double>(total) - static_cast<double>(downloaded)) / static_cast<double>(speed) +
      2;
  const text::Text remainingText = FormatDuration(text::ToInt(secondsLeft));

  ShowProgress(text::ToInt(percent),
               " 已下载：" + downloadedText + "/" + totalText + " 剩余：" + remainingText +
                   " 速度：" + speedText,
               percentText);

  if (frame::NumberProperty(kMainWindow, kProgressBar, Property::BarPosition) ==
      frame::NumberProperty(kMainWindow, kProgressBar, Property::Maximum)) {
    CompleteDownload();
  }
}
