#pragma once

// The completion block: runs on every tick of the progress timer at which the bar stands at its
// maximum. It switches the window to the completion display, then hands over to what the run
// directory holds: the patch installation check ("update.zip") and after it the self-update
// check ("update(1).exe"). It does not know which file was downloaded.
void CompleteDownload();
