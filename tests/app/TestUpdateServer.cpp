/*
 * Builds the update list and updater download addresses from a server address each test sets.
 */
#include "TestUpdateServer.h"

#include "app/UpdateServer.h"

namespace {
std::string g_server = "https://127.0.0.1:9";
}

void SetTestUpdateServer(const std::string& server) { g_server = server; }

text::Text UpdateListAddress() { return g_server + "/up.txt"; }
text::Text NewUpdaterAddress() { return g_server + "/download/update.exe"; }
