#pragma once
#include <string>
#include <string_view>

#include "platform/text/Text.h"

namespace frame {

// Why the executable's directory cannot serve as the run directory. Every path the program
// builds starts with the run directory, so it must name that directory and no other one.
enum class RunDirectoryFault {
  None,
  NotFound,         // the system does not say where the executable lies
  NotUtf8,          // a name in the path holds bytes that are not UTF-8
  OutsideCodePage,  // a character that code page 936 cannot hold
  Backslash,        // a "\" in a name, which every path of the program takes for a separator
  CannotEnter,      // the directory cannot be made the current directory
};

struct RunDirectoryCheck {
  RunDirectoryFault fault = RunDirectoryFault::NotFound;
  text::Text directory;      // the run directory when there is no fault, else empty
  std::string systemFolder;  // the directory as the system names it (UTF-8 when valid)
};

// Judges the directory of the executable at `executablePath` (the system's form, "/"
// separators). An empty path is NotFound.
RunDirectoryCheck CheckRunDirectory(std::string_view executablePath);

// The run directory's check, made once per process before anything can change the current
// directory: the executable as /proc/self/exe names it, or, without /proc, as the program
// was started, resolved.
const RunDirectoryCheck& ExecutableRunDirectory();

// The directory of the program's executable as a Text, without a trailing separator; an
// empty Text when that directory cannot be held exactly (see ExecutableRunDirectory).
text::Text RunDirectory();

// The text of the box that refuses to start from the folder: which folder, why, and what the
// user can do. Characters that have no place in a Text are shown as "□".
text::Text RunDirectoryRefusal(const RunDirectoryCheck& check);

}  // namespace frame
