#include "app/ProgramStart.h"
#include "platform/frame/Program.h"
#include "platform/frame/StartProgram.h"
#include "resources/Resources.h"

int main(int, char**) {
  // The self-update's batch file runs under the interpreter the program carries.
  frame::SetCommandInterpreter(resources::CommandInterpreter());
  frame::RunApplication(&ProgramStart);
}
