#pragma once
#include "platform/text/Text.h"

// Describes the download to the engine, starts one task saving into the run directory and
// switches the window to its download display; a task the engine does not create shows the
// failed display instead, with the start button enabled.
void StartDownload(const frame::Text& address, const frame::Text& fileName);
