/*
 * Sets the main window's controls for each download state through two local helpers that always
 * address the main window; the controls themselves are the only state shared between the displays.
 */
#include "app/DownloadDisplay.h"

#include "app/MainWindowIds.h"
#include "platform/frame/Properties.h"

namespace {

using frame::Property;

void Set(frame::ControlId control, Property property, std::int64_t value) {
  frame::SetProperty(kMainWindow, control, property, value);
}

void SetText(frame::ControlId control, Property property, const text::Text& value) {
  frame::SetProperty(kMainWindow, control, property, value);
}

}  // namespace

void ShowDownloading() {
  // A period of 1000 starts the progress timer, and ShowFailed stops it again with 0.
  Set(kProgressTimer, Property::TimerPeriod, 1000);
  Set(kProgressBar, Property::KitVisible, 1);
  Set(kStartButton, Property::ButtonDisabled, 1);
  Set(kStatusLabel, Property::KitVisible, 1);
  Set(kPercentLabel, Property::KitVisible, 1);
}

void ShowProgress(std::int32_t barPosition, const text::Text& status, const text::Text& percent) {
  Set(kProgressBar, Property::BarPosition, barPosition);
  SetText(kStatusLabel, Property::Caption, status);
  SetText(kPercentLabel, Property::Caption, percent);
  // The title repeats the percent text: a percent of "42.0%" gives the title "已下载42.0%".
  SetText(kMainWindowSelf, Property::WindowTitle, "已下载" + percent);
}

void ShowCompleted() {
  SetText(kMainWindowSelf, Property::WindowTitle, "下载完成");
  SetText(kPercentLabel, Property::Caption, "下载完成");
  Set(kStatusLabel, Property::KitVisible, 0);
  Set(kProgressBar, Property::BarPosition, 0);
  Set(kStartButton, Property::ButtonDisabled, 0);
}

void ShowFailed(const text::Text& headline, const text::Text& reason) {
  // Stopping the timer first keeps a later tick from overwriting the failure with progress
  // figures.
  Set(kProgressTimer, Property::TimerPeriod, 0);
  SetText(kMainWindowSelf, Property::WindowTitle, headline);
  SetText(kPercentLabel, Property::Caption, headline);
  // With headline "下载失败" and reason "连接中断" the status line reads " 下载失败：连接中断"; an empty reason
  // leaves only the blank and the headline.
  SetText(kStatusLabel, Property::Caption, " " + headline + (reason.empty() ? "" : "：" + reason));
  Set(kStatusLabel, Property::KitVisible, 1);
  Set(kPercentLabel, Property::KitVisible, 1);
  Set(kStartButton, Property::ButtonDisabled, 0);
}
