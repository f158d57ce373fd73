/*
 * Describes the archive control type to the frame. A static record holds its names and state
 * flags, with no commands, events or properties, and its interface function maps the frame's codes
 * 1, 4, 5 and 6 to the routines here. Creation builds an ArchiveControlWindow, records the window
 * and control identifiers the frame passes, and makes a bordered child window under the given
 * parent. The property routines all answer 0, since the type has no properties.
 */
#include "archive/ArchiveControlType.h"

#include <memory>

#include "archive/ArchiveControlWindow.h"

namespace {

// The state flags that the kit's own control types carry as well.
constexpr std::uint32_t kStateFlags = 0x8040;

}  // namespace

// Built on the first call; every later call returns the same object by reference.
const ArchiveControlTypeRecord& ArchiveControlType() {
  static const ArchiveControlTypeRecord record = {
      "ZIP压缩", "ZIP", nullptr, 0, kStateFlags, nullptr, 0, 0, &ArchiveControlInterface,
  };
  return record;
}

// Each routine is cast to an untyped pointer, so the caller must call it with the signature the
// header declares for that code.
void* ArchiveControlInterface(std::int32_t code) {
  switch (code) {
    case 1:
      return reinterpret_cast<void*>(&CreateArchiveControl);
    case 4:
      return reinterpret_cast<void*>(&ArchiveControlPropertyChanged);
    case 5:
      return reinterpret_cast<void*>(&ArchiveControlGetPropertyData);
    case 6:
      return reinterpret_cast<void*>(&ArchiveControlGetProperty);
    default:
      return nullptr;
  }
}

std::intptr_t CreateArchiveControl(std::intptr_t, std::intptr_t, std::intptr_t style,
                                   std::intptr_t parent, std::intptr_t, std::intptr_t,
                                   std::intptr_t left, std::intptr_t top, std::intptr_t width,
                                   std::intptr_t height, std::intptr_t windowId,
                                   std::intptr_t controlId, std::intptr_t, std::intptr_t) {
  std::unique_ptr<ArchiveControlWindow> control;
  try {
    // A failed allocation is caught here and answered with 0, the same answer as a window that
    // could not be made.
    control = std::make_unique<ArchiveControlWindow>();
  } catch (...) {
    return 0;
  }
  control->windowId = static_cast<frame::WindowId>(windowId);
  control->controlId = static_cast<frame::ControlId>(controlId);
  // The frame's style bits are kept, and the window is always a bordered child that clips its
  // siblings.
  const DWORD windowStyle = static_cast<DWORD>(style) | WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER;
  // From here the object belongs to its window: a failed creation has already deleted it.
  ArchiveControlWindow* object = control.release();
  // The class is registered with CS_DBLCLKS so that double-click messages are delivered. The
  // frame's position and size values are narrowed to int.
  if (!object->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), nullptr, windowStyle,
                        static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                        static_cast<int>(height), reinterpret_cast<HWND>(parent), 0, nullptr)) {
    return 0;
  }
  // The frame gets the object's own address as the control's value.
  return reinterpret_cast<std::intptr_t>(object);
}

// The out text is set to null whenever a place for it is given, so the caller never reads a stale
// pointer.
std::intptr_t ArchiveControlPropertyChanged(std::intptr_t, std::int32_t, void*, void** outText) {
  if (outText) *outText = nullptr;
  return 0;
}

std::intptr_t ArchiveControlGetPropertyData(std::intptr_t) { return 0; }

std::intptr_t ArchiveControlGetProperty(std::intptr_t, std::int32_t, void*) { return 0; }
