/*
 * Packs values into command arguments and calls a library command with a zeroed result record.
 */
#include "platform/frame/LibraryCommandCall.h"

#include <vector>

namespace frame {

CommandArgument TextArgument(const char* text) {
  CommandArgument argument;
  // The address travels through intptr_t into the 64-bit value field.
  argument.value = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(text));
  argument.type = kTextArgumentType;
  return argument;
}

const char* ArgumentText(const CommandArgument& argument) {
  return reinterpret_cast<const char*>(static_cast<std::intptr_t>(argument.value));
}

std::int32_t ArgumentInteger(const CommandArgument& argument) {
  // Only the low 32 bits count: a value of 0x1FFFFFFFF gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(argument.value & 0xFFFFFFFF));
}

CommandArgument CallLibraryCommand(LibraryCommand command,
                                   std::initializer_list<CommandArgument> arguments) {
  CommandArgument result;
  if (!command) return result;
  // Copied into a vector because the command receives a non-const pointer to the arguments.
  std::vector<CommandArgument> list(arguments);
  command(&result, static_cast<std::int32_t>(list.size()), list.data());
  return result;
}

}  // namespace frame
