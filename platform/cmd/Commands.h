#pragma once
// The commands the interpreter offers. Each takes the words after the command name and the
// current directory (system form), reports on the standard streams as the system's commands
// do, and answers its error level: 0 for success.

#include <string>
#include <vector>

#include "platform/cmd/BatchLine.h"

namespace cmd {

// taskkill [/f] /im NAME
int TaskKillCommand(const std::vector<Word>& args, const std::string& currentDirectory);
// del [/q] [/f] [/a] PATH...
int DelCommand(const std::vector<Word>& args, const std::string& currentDirectory);
// ren PATH NEWNAME
int RenCommand(const std::vector<Word>& args, const std::string& currentDirectory);
// start NAME [ARGUMENTS...]
int StartCommand(const std::vector<Word>& args, const std::string& currentDirectory);

}  // namespace cmd
