#pragma once
#include <string>

// The tests' build of the update server's addresses: the server is set by each test.
void SetTestUpdateServer(const std::string& server);
