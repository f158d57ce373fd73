#pragma once
// The archive control's type as its library presents it to the frame: the type record, the
// interface function and the routines behind the interface codes.

#include <cstdint>

#include "platform/frame/LinkedLibrary.h"

// The type's code in a control reference: library 4, type 1.
constexpr std::uint32_t kArchiveControlTypeCode = 0x00040001;

struct ArchiveControlTypeRecord {
  const char* name;
  const char* englishName;
  const char* description;
  std::int32_t commandCount;
  std::uint32_t stateFlags;
  const void* designerPicture;
  std::int32_t eventCount;
  std::int32_t propertyCount;
  frame::ControlInterface interface;
};

const ArchiveControlTypeRecord& ArchiveControlType();

// The routine for an interface code: 1 create, 4 property changed, 5 all property data,
// 6 one property; null for any other code.
void* ArchiveControlInterface(std::int32_t code);

// The 14 creation values of the frame (see frame::CreateControlRoutine); the new
// ArchiveControlWindow, or 0 when its window could not be made.
std::intptr_t CreateArchiveControl(std::intptr_t propertyData, std::intptr_t propertySize,
                                   std::intptr_t style, std::intptr_t parent, std::intptr_t childId,
                                   std::intptr_t reserved, std::intptr_t left, std::intptr_t top,
                                   std::intptr_t width, std::intptr_t height,
                                   std::intptr_t windowId, std::intptr_t controlId,
                                   std::intptr_t reserved2, std::intptr_t reserved3);

// The type has no properties of its own: nothing is read or rebuilt.
std::intptr_t ArchiveControlPropertyChanged(std::intptr_t control, std::int32_t property,
                                            void* value, void** outText);
std::intptr_t ArchiveControlGetPropertyData(std::intptr_t control);
std::intptr_t ArchiveControlGetProperty(std::intptr_t control, std::int32_t property, void* value);
