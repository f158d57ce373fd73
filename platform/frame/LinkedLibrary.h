#pragma once
// The frame's side of the linked-library protocol. A library has a notify entry: code 1 at
// start hands over the frame's system notify entry, code 6 tells it the program ends. A
// library reaches the frame back through that entry.

#include <cstdint>
#include <vector>

#include "platform/frame/WindowDescription.h"

namespace frame {

// Notify entries and the system notify entry take a code and two pointer-sized values.
using NotifyEntry = std::intptr_t (*)(std::int32_t code, std::intptr_t first, std::intptr_t second);

constexpr std::int32_t kNotifyStart = 1;
constexpr std::int32_t kNotifyEnd = 6;

// Codes a library sends to the system notify entry.
constexpr std::int32_t kNotifyControlDestroyed = 2000;  // window id, control id
constexpr std::int32_t kNotifyControlObject = 2007;     // window id, control id -> object
constexpr std::int32_t kNotifyRaiseEvent = 2008;        // EventRecord* -> 1 when a handler ran

// A control type's interface function answers the routine for an interface code
// (1 create, 4 property changed, 5 all property data, 6 one property), or 0.
using ControlInterface = void* (*)(std::int32_t code);
// Interface code 1: the 14 creation values (property data, its size, style, parent window,
// child identifier, reserved, left, top, width, height, window id, control id, reserved x2);
// answers the control's object, or 0 when it could not be made.
using CreateControlRoutine = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t,
                                               std::intptr_t, std::intptr_t, std::intptr_t,
                                               std::intptr_t, std::intptr_t, std::intptr_t,
                                               std::intptr_t, std::intptr_t, std::intptr_t,
                                               std::intptr_t, std::intptr_t);

struct LibraryControlType {
  std::uint32_t typeCode = 0;  // library place in the upper 16 bits, type number below
  ControlInterface interface = nullptr;
};

// One entry of the program's library list; its place counts from 1, the frame's own first.
struct LinkedLibrary {
  const char* name = "";
  NotifyEntry notify = nullptr;
  std::vector<LibraryControlType> controlTypes;
};

// The frame's system notify entry, as handed to every library with code 1.
std::intptr_t SystemNotify(std::int32_t code, std::intptr_t first, std::intptr_t second);

// A command argument or result: an 8-byte value and a 4-byte type code.
#pragma pack(push, 4)
struct CommandArgument {
  std::int64_t value = 0;
  std::uint32_t type = 0;
};
#pragma pack(pop)
static_assert(sizeof(CommandArgument) == 12);

// A library command: result record, argument count, first argument.
using LibraryCommand = void (*)(CommandArgument* result, std::int32_t count,
                                CommandArgument* arguments);

// A reference to a loaded control: window id in the lower 32 bits of the value, control id
// in the upper 32 bits, the control type's code as the type. Fatal when it is not loaded.
CommandArgument ControlReference(WindowId window, ControlId control);

}  // namespace frame
