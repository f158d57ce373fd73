#pragma once
#include "platform/frame/Text.h"

namespace frame {

// Starts the program named by the command line's first token (quoted or not), in the current
// directory. A quoted name may hold quotes of its own, as names on this system can: it ends
// at the last quote, followed by a blank or the line's end, that leaves the name of a file. A batch
// file (.bat, .cmd) runs under the program's own command interpreter. Without waiting the child is
// detached and outlives the caller; the call returns once the child is running, or after one second
// at most. With waiting it returns when the child ends. The window mode has no meaning here and is
// kept for the callers. Answers whether the program was started.
bool RunProgram(const Text& commandLine, bool wait = false, int windowMode = 1);

}  // namespace frame
