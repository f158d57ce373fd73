#pragma once
// Windows as data: the description the frame reads at start, one per window, naming every
// control with its kind, identifier, place, size, initial state and event bindings.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/text/PropertyValue.h"
#include "platform/text/Text.h"

namespace frame {

// A window identifier carries its kind in bits 28-31, its class in bits 24-27 and its
// number in bits 0-23. Controls are addressed by a control identifier within their window.
using WindowId = std::uint32_t;
using ControlId = std::uint32_t;

// What a control hands to the event dispatch. A handler that returns a value sets
// `hasResult` to 1 and stores the value in `result`.
struct EventRecord {
  WindowId window = 0;
  ControlId control = 0;
  std::int32_t eventIndex = 0;
  std::int32_t argumentCount = 0;
  std::int32_t arguments[5] = {};
  std::int32_t hasResult = 0;
  std::int32_t result = 0;
};

using EventHandler = void (*)(EventRecord& record);

struct EventBinding {
  std::int32_t eventIndex = 0;
  EventHandler handler = nullptr;
};

enum class ControlKind {
  WindowEx,  // the kit's skinned window: makes its window frameless with a picture face
  ButtonEx,  // pictures: normal, hover, pressed, disabled
  LabelEx,
  ProgressbarEx,   // pictures: track, fill
  ComboboxEx,      // pictures: face
  Timer,           // the frame's own timer; never shown
  LibraryControl,  // a control type of a linked library, created through its interface
};

struct InitialProperty {
  std::int32_t index = 0;
  text::PropertyValue value;
};

struct ControlDescription {
  text::Text name;
  ControlKind kind = ControlKind::LabelEx;
  ControlId id = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<InitialProperty> initial;
  std::vector<std::span<const std::uint8_t>> pictures;
  std::vector<EventBinding> events;
  // For a LibraryControl: the type code, library place in the upper 16 bits.
  std::uint32_t libraryType = 0;
};

struct WindowDescription {
  WindowId id = 0;
  // The identifier under which the window itself is addressed as a control.
  ControlId selfId = 0;
  text::Text title;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<EventBinding> events;
  std::vector<ControlDescription> controls;
};

// Event indices of the frame's own objects.
constexpr std::int32_t kWindowCreatedEvent = 0;
constexpr std::int32_t kTimerTickEvent = 0;

}  // namespace frame
