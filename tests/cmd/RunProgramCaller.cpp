// Calls the start-program service, with the interpreter the program carries, with its first
// argument as the command line and ends at once: exit code 0 when the program was started, 1 when
// not.

#include "platform/frame/StartProgram.h"
#include "resources/Resources.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  frame::SetCommandInterpreter(resources::CommandInterpreter());
  return frame::StartProgram(argv[1]) ? 0 : 1;
}
