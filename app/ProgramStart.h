#pragma once

// The program's start routine, run once by the frame; answers 0 when the message loop ends.
int ProgramStart();

// The program's one exit routine: frees the update list and destroys the download globals.
void ReleaseGlobals();
