#pragma once
// One row per control kind: everything the window loader and the property code need to know
// about it. A new control kind or a new named property is a row here, not an edit in each.

#include <cstdint>
#include <vector>

#include "platform/frame/Properties.h"
#include "platform/frame/WindowDescription.h"

class QWidget;

namespace kit {
class ControlWidget;
}

namespace frame::detail {

struct NamedIndex {
  Property property;
  std::int32_t index;
};

struct ControlType {
  ControlKind kind;
  // The type code in the program's library list: the frame's own library is first, the kit
  // second, each in the upper 16 bits.
  std::uint32_t typeCode;
  // Makes a kit control; null for a kind the frame makes itself (the timer).
  kit::ControlWidget* (*make)(QWidget* parent);
  // The kind's own properties that are addressed by name.
  std::vector<NamedIndex> named;
};

// The row of a kind, or null for a kind without one (a library's control).
const ControlType* FindControlType(ControlKind kind);

// The index of a named property on a control of the given kind, or -1 when it has none.
std::int32_t NamedPropertyIndex(ControlKind kind, Property property);

}  // namespace frame::detail
