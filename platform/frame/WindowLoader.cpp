/*
 * Loads a window from the program's window descriptions: it builds a top-level Qt widget, stores
 * it in the runtime's window map, creates each described control, raises the window's created
 * event and then shows the window. A control takes one of three paths. A library control is made
 * through its linked library's interface function. A type with no make function gets a FrameTimer.
 * Any other type makes a kit ControlWidget whose events are routed back to the frame by window and
 * control id. Under UPDATER_TESTING, a shown notice is queued for the next event-loop pass, and it
 * is dropped if the runtime was reset before it runs.
 */
#include <QTimer>
#include <QWidget>

#include "platform/frame/ControlProperties.h"
#include "platform/frame/ControlTypes.h"
#include "platform/frame/FatalError.h"
#include "platform/frame/FrameRuntime.h"
#include "platform/frame/FrameTimer.h"
#include "platform/frame/Program.h"
#include "platform/kit/ControlWidget.h"
#include "platform/kit/QtText.h"

#ifdef UPDATER_TESTING
#include "platform/frame/FrameTesting.h"
#endif

namespace frame {
namespace {

#ifdef UPDATER_TESTING
// Called with the window id once a loaded window has been shown.
std::function<void(WindowId)> shownHookForTesting;
// Counts runtime resets, so a notice queued before one is dropped after it.
std::uint64_t runtimeGenerationForTesting = 0;
#endif

// The message handed to FatalError for every load failure in this file.
constexpr const char* kLoadFailed = "载入启动窗口失败";

// Searches the linked libraries in list order and returns the first type with a matching code, or
// nullptr when no library has it.
const LibraryControlType* FindLibraryType(std::uint32_t typeCode) {
  for (const LinkedLibrary& library : detail::State().libraries) {
    for (const LibraryControlType& type : library.controlTypes) {
      if (type.typeCode == typeCode) return &type;
    }
  }
  return nullptr;
}

// A control of another library is made through its type's interface function. A type whose
// library is not in the program's list leaves the control unloaded: any use of it is then
// the frame's fatal error for a control that is not loaded.
void CreateLibraryControl(detail::LoadedControl& control, QWidget* parent, WindowId window) {
  const ControlDescription& description = *control.description;
  // The type code is recorded before the lookup, so a control left unloaded still carries its
  // library type.
  control.typeCode = description.libraryType;
  const LibraryControlType* type = FindLibraryType(description.libraryType);
  if (!type || !type->interface) return;
  auto create = reinterpret_cast<CreateControlRoutine>(type->interface(1));
  // A library that is present but gives no create routine is fatal, unlike a library that is
  // missing.
  if (!create) FatalError(kLoadFailed);
  std::intptr_t object =
      create(0, 0, 0, reinterpret_cast<std::intptr_t>(parent), 0, 0, description.left,
             description.top, description.width, description.height, window, description.id, 0, 0);
  if (!object) FatalError(kLoadFailed);
  control.libraryObject = object;
}

void LoadControl(detail::LoadedWindow& loaded, const ControlDescription& description) {
  detail::LoadedControl& control = loaded.controls[description.id];
  control.description = &description;
  // Position and size are copied into the control, so later property writes change the control and
  // not its description.
  control.left = description.left;
  control.top = description.top;
  control.width = description.width;
  control.height = description.height;
  const WindowId window = loaded.description->id;

  const detail::ControlType* type = detail::FindControlType(description.kind);
  // Library controls take this path whatever the frame's type lookup found.
  if (description.kind == ControlKind::LibraryControl) {
    CreateLibraryControl(control, loaded.widget, window);
  } else if (!type) {
    FatalError(kLoadFailed);
  } else if (!type->make) {
    control.typeCode = type->typeCode;
    control.timer = std::make_unique<FrameTimer>(window, description.id);
  } else {
    kit::ControlWidget* widget = type->make(loaded.widget);
    control.typeCode = type->typeCode;
    control.widget = widget;
    widget->setGeometry(description.left, description.top, description.width, description.height);
    widget->SetPictures(description.pictures);
    const ControlId id = description.id;
    // The sink captures the window and control ids by value and not the control itself, so an
    // event is routed by id.
    widget->SetEventSink(
        [window, id](std::int32_t eventIndex, std::int32_t first, std::int32_t second) {
          detail::RaiseEvent(window, id, eventIndex, 2, first, second);
        });
  }
  // Initial values are written after creation, in description order, so a later entry for the same
  // index wins.
  for (const InitialProperty& property : description.initial) {
    detail::WriteControlProperty(control, property.index, property.value);
  }
}

}  // namespace

void LoadWindow(WindowId window) {
  detail::Runtime& state = detail::State();
  // Loading a window that is already loaded does nothing.
  if (auto found = state.windows.find(window); found != state.windows.end()) return;
  const WindowDescription* description = nullptr;
  // The loop does not stop at a match, so if two descriptions share an id, the last one is used.
  for (const WindowDescription& candidate : state.descriptions) {
    if (candidate.id == window) description = &candidate;
  }
  if (!description) FatalError(kLoadFailed);
  // The application object must exist before the first QWidget is made.
  detail::EnsureApplication();

  auto loaded = std::make_unique<detail::LoadedWindow>();
  loaded->description = description;
  loaded->title = description->title;
  QWidget* widget = new QWidget(nullptr);
  loaded->widget = widget;
  // Closing deletes the widget, and the destroyed connection below then removes the window from
  // the runtime.
  widget->setAttribute(Qt::WA_DeleteOnClose, true);
  widget->setWindowTitle(kit::FromText(description->title));
  widget->setGeometry(description->left, description->top, description->width, description->height);
  QObject::connect(widget, &QObject::destroyed, [window] { detail::ForgetWindow(window); });
  // The window is stored before its controls load, so it can be found by id while they load and
  // during the created event.
  detail::LoadedWindow& stored = *state.windows.emplace(window, std::move(loaded)).first->second;

  for (const ControlDescription& control : description->controls) LoadControl(stored, control);

  detail::RaiseEvent(window, description->selfId, kWindowCreatedEvent, 0);

  // The created event's handler may have ended the program or destroyed the window.
  auto found = state.windows.find(window);
  if (found == state.windows.end() || !found->second->widget) return;
  found->second->widget->show();
#ifdef UPDATER_TESTING
  // A zero-delay single shot runs after show, on the next event-loop pass, and carries the
  // generation that was current when it was queued.
  QTimer::singleShot(0, [window, generation = runtimeGenerationForTesting] {
    if (runtimeGenerationForTesting != generation) return;
    if (shownHookForTesting) {
      // The hook is called through a copy, so the hook may replace or clear itself while it runs.
      auto copy = shownHookForTesting;
      copy(window);
    }
  });
#endif
}

#ifdef UPDATER_TESTING
void testing::SetWindowShownHook(std::function<void(WindowId)> hook) {
  shownHookForTesting = std::move(hook);
}

// Clears the hook and moves to a new generation, so notices already queued return without calling
// anything.
void detail::ForgetWindowShownNoticesForTesting() {
  shownHookForTesting = nullptr;
  ++runtimeGenerationForTesting;
}
#endif

}  // namespace frame
