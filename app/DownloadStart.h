#pragma once
#include "platform/text/Text.h"

// Describes the download to the engine, starts one task saving into the run directory and
// switches the window to its download display; a task the engine does not create shows the
// failed display instead, with the start button enabled. `addressProblem` says why the
// address is not one the engine can use, where the caller knows; should the engine refuse
// the address, the failed display gives that reason in place of the engine's "bad address".
void StartDownload(const text::Text& address, const text::Text& fileName,
                   const text::Text& addressProblem = {});
