#include "TestUpdateServer.h"

#include "app/UpdateServer.h"

namespace {
std::string g_server = "https://127.0.0.1:9";
}

void SetTestUpdateServer(const std::string& server) { g_server = server; }

frame::Text UpdateListAddress() { return g_server + "/up.txt"; }
frame::Text NewUpdaterAddress() { return g_server + "/download/update.exe"; }
