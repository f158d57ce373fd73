#pragma once
// Control properties, read and written by index (0-7 common to every control, the kit's own
// from 8) or by name. A control that is not loaded is the frame's fatal runtime error.

#include <cstdint>

#include "platform/frame/WindowDescription.h"
#include "platform/text/PropertyValue.h"

namespace frame {

// Common property indices.
constexpr std::int32_t kPropertyLeft = 0;
constexpr std::int32_t kPropertyTop = 1;
constexpr std::int32_t kPropertyWidth = 2;
constexpr std::int32_t kPropertyHeight = 3;
constexpr std::int32_t kPropertyTag = 4;
constexpr std::int32_t kPropertyVisible = 5;
constexpr std::int32_t kPropertyDisabled = 6;
constexpr std::int32_t kPropertyCursor = 7;

// Properties of the window itself (addressed by its selfId) and of the frame's timer.
constexpr std::int32_t kWindowPropertyTitle = 8;
constexpr std::int32_t kWindowPropertyDisplayState = 18;
constexpr std::int32_t kTimerPropertyPeriod = 8;

// Display states of a window.
constexpr std::int64_t kDisplayNormal = 0;
constexpr std::int64_t kDisplayMinimised = 2;
constexpr std::int64_t kDisplayMaximised = 3;

enum class Property {
  Caption,         // LabelEx
  KitVisible,      // the kit's own visibility of ButtonEx, LabelEx, ProgressbarEx, ComboboxEx
  BarPosition,     // ProgressbarEx, kept between 0 and Maximum
  Maximum,         // ProgressbarEx
  ButtonDisabled,  // ButtonEx
  BoxText,         // ComboboxEx
  InputMode,       // ComboboxEx: 0 the text can be typed, 1 it comes from the list only
  FontName,        // LabelEx, ComboboxEx
  TimerPeriod,     // frame timer, milliseconds, 0 stopped
  WindowTitle,     // the window itself
  DisplayState,    // the window itself (property 18)
};

void WriteProperty(WindowId window, ControlId control, std::int32_t index,
                   const text::PropertyValue& value);
text::PropertyValue ReadProperty(WindowId window, ControlId control, std::int32_t index);

void SetProperty(WindowId window, ControlId control, Property property, std::int64_t value);
void SetProperty(WindowId window, ControlId control, Property property, const text::Text& value);
std::int64_t NumberProperty(WindowId window, ControlId control, Property property);
text::Text TextProperty(WindowId window, ControlId control, Property property);

// The kit's combo-box commands. AddItem appends; PopUpList opens the list unless it is open.
void AddItem(WindowId window, ControlId control, const text::Text& title);
void PopUpList(WindowId window, ControlId control);

}  // namespace frame
