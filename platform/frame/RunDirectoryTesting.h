#pragma once
// For tests only: in the testing library, which the program does not link.

#include "platform/text/Text.h"

namespace frame {

// Tests run the program's routines against a directory of their own.
void SetRunDirectoryForTesting(const text::Text& directory);

}  // namespace frame
