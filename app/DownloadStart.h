#pragma once
#include "platform/frame/Text.h"

// Describes the download to the engine, starts one task saving into the run directory and
// switches the window to its download display. Nothing is tested or reported.
void StartDownload(const frame::Text& address, const frame::Text& fileName);
