#pragma once
// The update server's addresses, fixed in the program when it is built.

#include "platform/text/Text.h"

// The update list: the server followed by "/up.txt".
text::Text UpdateListAddress();
// The new updater: the server followed by "/download/update.exe".
text::Text NewUpdaterAddress();
