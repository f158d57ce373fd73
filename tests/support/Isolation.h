#pragma once
// Whether this process runs in namespaces of its own (tests/run-isolated, which sets
// UPDATER_TEST_ISOLATED=1): a network and process ids that are the run's alone, where a fixed
// port is free to take and ending processes by name reaches only those the test started.

#include <cstdlib>
#include <string_view>

inline bool RunsIsolated() {
  const char* isolated = std::getenv("UPDATER_TEST_ISOLATED");
  return isolated != nullptr && std::string_view(isolated) == "1";
}
