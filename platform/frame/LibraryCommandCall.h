#pragma once
// A routine's call of a linked library's command: the arguments as command arguments, the
// answer in one result record that the frame clears before the call.

#include <cstdint>
#include <initializer_list>

#include "platform/frame/LinkedLibrary.h"

namespace frame {

// Type codes of command arguments that carry values rather than control references.
constexpr std::uint32_t kIntegerArgumentType = 0x80000301;
constexpr std::uint32_t kTextArgumentType = 0x80000004;

// A text argument: the address of the zero-terminated text, which must outlive the call.
// A null address is a missing text.
CommandArgument TextArgument(const char* text);
// The text of a text argument, or null when it is missing.
const char* ArgumentText(const CommandArgument& argument);
// The integer in the lower half of a value.
std::int32_t ArgumentInteger(const CommandArgument& argument);

CommandArgument CallLibraryCommand(LibraryCommand command,
                                   std::initializer_list<CommandArgument> arguments);

}  // namespace frame
