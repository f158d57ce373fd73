#pragma once
#include <cstdint>

#include "platform/text/Text.h"

// What the main window shows for each state of a download: running, complete, failed. Each
// display sets every control it is made of, so the window reads the same whichever display came
// before. The figures of a running download are the progress timer's (ProgressTimer.h).

// The download runs: the progress timer ticks, the bar and both labels show, and the start
// button is disabled so that no second download starts beside it.
void ShowDownloading();

// A tick of a running download: the bar at `barPosition`, the status line `status`, the
// percent label `percent` and the title "已下载" with the percent.
void ShowProgress(std::int32_t barPosition, const text::Text& status, const text::Text& percent);

// The download is complete: title and percent label say so, the status line is hidden, the
// bar stands at 0 and the start button is enabled again.
void ShowCompleted();

// Something failed: the progress timer stops, title and percent label carry `headline`, the
// status line says `headline` and, when there is one, `reason`, and the start button is
// enabled so that the user can try again.
void ShowFailed(const text::Text& headline, const text::Text& reason);
