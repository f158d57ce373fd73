// Calls the run-program service with its first argument as the command line and ends at
// once: exit code 0 when the program was started, 1 when not.

#include "platform/frame/RunProgram.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return frame::RunProgram(argv[1]) ? 0 : 1;
}
