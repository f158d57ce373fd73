#pragma once
#include "platform/frame/Text.h"

namespace frame {

// The directory of the program's executable as a Text, without a trailing separator.
Text RunDirectory();

// Tests run the program's routines against a directory of their own.
void SetRunDirectoryForTesting(const Text& directory);

}  // namespace frame
