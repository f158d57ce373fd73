#include "app/UpdateServer.h"

// UPDATE_SERVER is the build's server: scheme, host and optional port, no trailing slash.
text::Text UpdateListAddress() { return text::Text(UPDATE_SERVER) + "/up.txt"; }
text::Text NewUpdaterAddress() { return text::Text(UPDATE_SERVER) + "/download/update.exe"; }
