#include "app/ProgramStart.h"
#include "platform/frame/Program.h"

int main(int, char**) { frame::RunProgram(&ProgramStart); }
