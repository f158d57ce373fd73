#pragma once
#include <cstdint>
#include <span>

#include "platform/text/Text.h"

namespace frame {

// Starts the program named by the command line's first token (quoted or not), in the current
// directory. A quoted name may hold quotes of its own, as names on this system can: it ends
// at the last quote, followed by a blank or the line's end, that leaves the name of a file. A batch
// file (.bat, .cmd) runs under the program's own command interpreter. Without waiting the child is
// detached and outlives the caller; the call returns once the child is running, or after one second
// at most. With waiting it returns when the child ends. The window mode has no meaning here and is
// kept for the callers. Answers whether the program was started.
bool StartProgram(const text::Text& commandLine, bool wait = false, int windowMode = 1);

// The command interpreter's executable that batch files run under, given by the program that
// carries it, before the first batch file is started. The bytes stay the caller's and must
// outlive every start. Until one is given, or when it is empty, a batch file is not started.
void SetCommandInterpreter(std::span<const std::uint8_t> image);

}  // namespace frame
