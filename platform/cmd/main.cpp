// The command interpreter: "cmd.exe /c FILE" runs the batch file FILE in the current
// directory.

#include <cstdio>
#include <cstring>

#include "platform/cmd/Interpreter.h"

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && (std::strcmp(argv[1], "/c") == 0 || std::strcmp(argv[1], "/C") == 0)) first = 2;
  if (argc != first + 1) {
    std::fprintf(stderr, "usage: cmd.exe /c FILE\n");
    return 1;
  }
  return cmd::RunBatchFile(argv[first]);
}
