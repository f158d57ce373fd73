/*
 * Maps property reads and writes, by index or by name, onto the loaded window or control they
 * address. A request is routed by comparing the control identifier with the window's selfId. The
 * window's own properties go to its QWidget. A control's properties try the common indices 0-7
 * first, then the frame timer's period, then the kit widget's own properties. The named setters
 * and getters turn a Property into an index through IndexOf; a name with no index is ignored on
 * write and reads as 0 or an empty Text.
 */
#include "platform/frame/Properties.h"

#include "platform/frame/ControlProperties.h"
#include "platform/frame/ControlTypes.h"
#include "platform/frame/FrameTimer.h"
#include "platform/kit/ComboboxEx.h"
#include "platform/kit/QtText.h"

namespace frame {
namespace detail {
namespace {

// The four geometry cases break out of the switch so that all four stored fields are applied
// together by setGeometry below. Every other case returns at once. Tag and cursor are only stored
// and never reach the widget. The 64-bit number is narrowed to int for geometry.
bool SetCommon(LoadedControl& control, std::int32_t index, const text::PropertyValue& value) {
  kit::ControlWidget* widget = control.widget.data();
  const int number = static_cast<int>(value.number);
  switch (index) {
    case kPropertyLeft:
      control.left = number;
      break;
    case kPropertyTop:
      control.top = number;
      break;
    case kPropertyWidth:
      control.width = number;
      break;
    case kPropertyHeight:
      control.height = number;
      break;
    case kPropertyTag:
      control.tag = value.number;
      return true;
    case kPropertyVisible:
      control.visible = value.number != 0;
      if (widget) widget->SetCommonVisible(control.visible);
      return true;
    case kPropertyDisabled:
      control.disabled = value.number != 0;
      if (widget) widget->setEnabled(!control.disabled);
      return true;
    case kPropertyCursor:
      control.cursor = value.number;
      return true;
    default:
      return false;
  }
  if (widget) widget->setGeometry(control.left, control.top, control.width, control.height);
  return true;
}

// Mirrors SetCommon from the stored fields, not from the widget. False for any index outside 0-7,
// so the caller falls through to the timer or the kit.
bool GetCommon(const LoadedControl& control, std::int32_t index, text::PropertyValue& value) {
  switch (index) {
    case kPropertyLeft:
      value.number = control.left;
      return true;
    case kPropertyTop:
      value.number = control.top;
      return true;
    case kPropertyWidth:
      value.number = control.width;
      return true;
    case kPropertyHeight:
      value.number = control.height;
      return true;
    case kPropertyTag:
      value.number = control.tag;
      return true;
    case kPropertyVisible:
      value.number = control.visible ? 1 : 0;
      return true;
    case kPropertyDisabled:
      value.number = control.disabled ? 1 : 0;
      return true;
    case kPropertyCursor:
      value.number = control.cursor;
      return true;
    default:
      return false;
  }
}

// Minimised is tested first, so a window flagged both minimised and maximised reads as
// kDisplayMinimised (2).
std::int64_t DisplayStateOf(const QWidget& widget) {
  const Qt::WindowStates states = widget.windowState();
  if (states & Qt::WindowMinimized) return kDisplayMinimised;
  if (states & Qt::WindowMaximized) return kDisplayMaximised;
  return kDisplayNormal;
}

// Clears only the minimised and maximised bits and keeps any other window-state flags. Any value
// other than 2 or 3, such as 1 or 7, gives the normal state.
void SetDisplayState(QWidget& widget, std::int64_t state) {
  Qt::WindowStates states = widget.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == kDisplayMinimised) states |= Qt::WindowMinimized;
  if (state == kDisplayMaximised) states |= Qt::WindowMaximized;
  widget.setWindowState(states);
}

// Only the title and the display state belong to the window itself. Every other name gives -1,
// which the named setters ignore and the named getters read as 0 or an empty Text.
std::int32_t WindowIndex(Property property) {
  if (property == Property::WindowTitle) return kWindowPropertyTitle;
  if (property == Property::DisplayState) return kWindowPropertyDisplayState;
  return -1;
}

std::int32_t IndexOf(WindowId window, ControlId control, Property property) {
  LoadedWindow& loaded = RequireWindow(window);
  // The selfId test comes before RequireControl, so the window is never looked up as one of its
  // own controls.
  if (control == loaded.description->selfId) return WindowIndex(property);
  return NamedPropertyIndex(RequireControl(window, control).description->kind, property);
}

}  // namespace

void WriteControlProperty(LoadedControl& control, std::int32_t index,
                          const text::PropertyValue& value) {
  if (SetCommon(control, index, value)) return;
  // A timer control answers only its period (index 8). Every other index is dropped, and a timer
  // has no kit widget to consult.
  if (control.timer) {
    if (index == kTimerPropertyPeriod) control.timer->SetPeriod(value.number);
    return;
  }
  if (kit::ControlWidget* widget = control.widget) widget->SetProperty(index, value);
}

// Unanswered indices leave the default-constructed PropertyValue.
text::PropertyValue ReadControlProperty(const LoadedControl& control, std::int32_t index) {
  text::PropertyValue value;
  if (GetCommon(control, index, value)) return value;
  if (control.timer) {
    if (index == kTimerPropertyPeriod) value.number = control.timer->Period();
    return value;
  }
  if (const kit::ControlWidget* widget = control.widget) widget->GetProperty(index, value);
  return value;
}

void WriteWindowProperty(LoadedWindow& window, std::int32_t index,
                         const text::PropertyValue& value) {
  QWidget* widget = window.widget.data();
  // Without a widget nothing is written, not even the tag.
  if (!widget) return;
  switch (index) {
    case kPropertyLeft:
      widget->move(static_cast<int>(value.number), widget->y());
      break;
    case kPropertyTop:
      widget->move(widget->x(), static_cast<int>(value.number));
      break;
    case kPropertyWidth:
      widget->resize(static_cast<int>(value.number), widget->height());
      break;
    case kPropertyHeight:
      widget->resize(widget->width(), static_cast<int>(value.number));
      break;
    // The cursor index (7) has no case here and is ignored for windows.
    case kPropertyTag:
      window.tag = value.number;
      break;
    case kPropertyVisible:
      widget->setVisible(value.number != 0);
      break;
    case kPropertyDisabled:
      widget->setEnabled(value.number == 0);
      break;
    // The title is kept as a Text for reading back, and the widget gets a copy converted through
    // kit::FromText.
    case kWindowPropertyTitle:
      window.title = value.text;
      widget->setWindowTitle(kit::FromText(value.text));
      break;
    case kWindowPropertyDisplayState:
      SetDisplayState(*widget, value.number);
      break;
    default:
      break;
  }
}

text::PropertyValue ReadWindowProperty(const LoadedWindow& window, std::int32_t index) {
  text::PropertyValue value;
  const QWidget* widget = window.widget.data();
  if (!widget) return value;
  switch (index) {
    case kPropertyLeft:
      value.number = widget->x();
      break;
    case kPropertyTop:
      value.number = widget->y();
      break;
    case kPropertyWidth:
      value.number = widget->width();
      break;
    case kPropertyHeight:
      value.number = widget->height();
      break;
    case kPropertyTag:
      value.number = window.tag;
      break;
    case kPropertyVisible:
      value.number = widget->isVisible() ? 1 : 0;
      break;
    case kPropertyDisabled:
      // Inverted, matching the write: enabled reads as 0 and disabled as 1.
      value.number = widget->isEnabled() ? 0 : 1;
      break;
    case kWindowPropertyTitle:
      value.text = window.title;
      break;
    case kWindowPropertyDisplayState:
      value.number = DisplayStateOf(*widget);
      break;
    default:
      break;
  }
  return value;
}

}  // namespace detail

void WriteProperty(WindowId window, ControlId control, std::int32_t index,
                   const text::PropertyValue& value) {
  detail::LoadedWindow& loaded = detail::RequireWindow(window);
  if (control == loaded.description->selfId) {
    detail::WriteWindowProperty(loaded, index, value);
  } else {
    detail::WriteControlProperty(detail::RequireControl(window, control), index, value);
  }
}

text::PropertyValue ReadProperty(WindowId window, ControlId control, std::int32_t index) {
  detail::LoadedWindow& loaded = detail::RequireWindow(window);
  if (control == loaded.description->selfId) return detail::ReadWindowProperty(loaded, index);
  return detail::ReadControlProperty(detail::RequireControl(window, control), index);
}

void SetProperty(WindowId window, ControlId control, Property property, std::int64_t value) {
  const std::int32_t index = detail::IndexOf(window, control, property);
  if (index < 0) return;
  text::PropertyValue written;
  written.number = value;
  WriteProperty(window, control, index, written);
}

void SetProperty(WindowId window, ControlId control, Property property, const text::Text& value) {
  const std::int32_t index = detail::IndexOf(window, control, property);
  if (index < 0) return;
  text::PropertyValue written;
  written.text = value;
  WriteProperty(window, control, index, written);
}

std::int64_t NumberProperty(WindowId window, ControlId control, Property property) {
  const std::int32_t index = detail::IndexOf(window, control, property);
  return index < 0 ? 0 : ReadProperty(window, control, index).number;
}

text::Text TextProperty(WindowId window, ControlId control, Property property) {
  const std::int32_t index = detail::IndexOf(window, control, property);
  return index < 0 ? text::Text() : ReadProperty(window, control, index).text;
}

// RequireControl still runs, so an unloaded control is the fatal error. A loaded control that is
// not a ComboboxEx is left untouched.
void AddItem(WindowId window, ControlId control, const text::Text& title) {
  if (auto* box =
          dynamic_cast<kit::ComboboxEx*>(detail::RequireControl(window, control).widget.data()))
    box->AddItem(title);
}

void PopUpList(WindowId window, ControlId control) {
  if (auto* box =
          dynamic_cast<kit::ComboboxEx*>(detail::RequireControl(window, control).widget.data()))
    box->PopUpList();
}

}  // namespace frame
