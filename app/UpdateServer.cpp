#include "app/UpdateServer.h"

// UPDATE_SERVER is the build's server: scheme, host and optional port, no trailing slash.
frame::Text UpdateListAddress() { return frame::Text(UPDATE_SERVER) + "/up.txt"; }
frame::Text NewUpdaterAddress() { return frame::Text(UPDATE_SERVER) + "/download/update.exe"; }
