#pragma once
// Ending processes by image name.

#include <sys/types.h>

#include <string>
#include <vector>

namespace cmd {

struct EndedProcesses {
  std::vector<pid_t> ended;      // signalled and gone
  std::vector<pid_t> remaining;  // signalled but still there at the wait's limit
};

// Signals every running process of this user whose image name (the file name of its
// executable; its command name when the executable cannot be read) is `imageName`, ignoring
// the case of A-Z, except this process, with SIGKILL when `force`, else SIGTERM. Waits until
// they have ended, a few seconds at most.
EndedProcesses EndProcessesByImageName(const std::string& imageName, bool force);

}  // namespace cmd
