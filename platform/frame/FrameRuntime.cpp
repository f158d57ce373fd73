/*
 * Holds the frame's process-wide Runtime and answers lookups into it: a window counts as loaded
 * only while its widget lives, and the Require forms turn a miss into the fatal runtime error.
 * Dispatch picks the bindings of the window itself or of one control and runs the first handler
 * bound to the event. ForgetWindow drops a window and ends the message loop with the last one, and
 * SystemNotify serves other libraries' notices against the same tables.
 */
#include "platform/frame/FrameRuntime.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/frame/FatalError.h"
#include "platform/frame/FrameTimer.h"

namespace frame::detail {
namespace {

constexpr const char* kNotLoaded = "指定窗口或窗口组件不存在或尚未载入";

}  // namespace

// Defaulted here rather than in the header, where FrameTimer is only declared, because destroying
// the unique_ptr needs the complete type.
LoadedControl::LoadedControl() = default;
LoadedControl::~LoadedControl() = default;
LoadedControl::LoadedControl(LoadedControl&&) noexcept = default;
LoadedControl& LoadedControl::operator=(LoadedControl&&) noexcept = default;

Runtime& State() {
  static Runtime runtime;
  return runtime;
}

void EnsureApplication() {
  if (QApplication::instance()) return;
  // The application object lives as long as the process; the exit sequence ends the process
  // without tearing the window system down under a running handler.
  static int argc = 1;
  static char name[] = "update";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  // Closing the last window does not quit; ForgetWindow ends the loop instead.
  application->setQuitOnLastWindowClosed(false);
  // The program speaks Chinese whatever the machine's locale, and so do the texts Qt itself
  // shows (the standard buttons' labels among them). Where the translation is not installed
  // the message box labels its buttons itself.
  auto* translator = new QTranslator(application);
  if (translator->load(QStringLiteral("qtbase_zh_CN"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

// The QPointer turns null once the widget is deleted, so an entry left for a dead window still
// fails here.
LoadedWindow& RequireWindow(WindowId window) {
  auto& windows = State().windows;
  auto found = windows.find(window);
  if (found == windows.end() || !found->second->widget) FatalError(kNotLoaded);
  return *found->second;
}

LoadedControl* FindControl(WindowId window, ControlId control) {
  auto& windows = State().windows;
  auto found = windows.find(window);
  if (found == windows.end() || !found->second->widget) return nullptr;
  auto& controls = found->second->controls;
  auto entry = controls.find(control);
  return entry == controls.end() ? nullptr : &entry->second;
}

LoadedControl& RequireControl(WindowId window, ControlId control) {
  LoadedControl* loaded = FindControl(window, control);
  if (!loaded) FatalError(kNotLoaded);
  return *loaded;
}

std::intptr_t Dispatch(EventRecord& record) {
  auto& windows = State().windows;
  auto found = windows.find(record.window);
  if (found == windows.end()) return 0;
  const WindowDescription& window = *found->second->description;
  const std::vector<EventBinding>* bindings = nullptr;
  // A control id equal to the window's selfId means the window's own events.
  if (record.control == window.selfId) {
    bindings = &window.events;
  } else if (auto control = found->second->controls.find(record.control);
             control != found->second->controls.end()) {
    bindings = &control->second.description->events;
  }
  if (!bindings) return 0;
  // Only the first binding with this event index and a handler runs, answering 1; the answer is 0
  // when none matched.
  for (const EventBinding& binding : *bindings) {
    if (binding.eventIndex == record.eventIndex && binding.handler) {
      EventHandler handler = binding.handler;
      handler(record);
      return 1;
    }
  }
  return 0;
}

std::intptr_t RaiseEvent(WindowId window, ControlId control, std::int32_t eventIndex,
                         std::int32_t argumentCount, std::int32_t first, std::int32_t second) {
  EventRecord record;
  record.window = window;
  record.control = control;
  record.eventIndex = eventIndex;
  record.argumentCount = argumentCount;
  record.arguments[0] = first;
  record.arguments[1] = second;
  return Dispatch(record);
}

void ForgetWindow(WindowId window) {
  Runtime& state = State();
  auto found = state.windows.find(window);
  if (found == state.windows.end()) return;
  // Moved out first: destroying the controls may reach back into the runtime.
  std::unique_ptr<LoadedWindow> gone = std::move(found->second);
  state.windows.erase(found);
  gone.reset();
  // This happens only while the loop runs; otherwise dropping the last window just empties the
  // table.
  if (state.windows.empty() && state.loopRunning) QCoreApplication::exit(0);
}

}  // namespace frame::detail

namespace frame {

// Notices from other libraries; unknown codes answer 0.
std::intptr_t SystemNotify(std::int32_t code, std::intptr_t first, std::intptr_t second) {
  switch (code) {
    case kNotifyControlDestroyed: {
      if (detail::LoadedControl* control =
              detail::FindControl(static_cast<WindowId>(first), static_cast<ControlId>(second))) {
        // With the object zeroed, a later kNotifyControlObject for this control is fatal.
        control->libraryObject = 0;
      }
      return 0;
    }
    case kNotifyControlObject: {
      detail::LoadedControl* control =
          detail::FindControl(static_cast<WindowId>(first), static_cast<ControlId>(second));
      if (!control || !control->libraryObject) FatalError(detail::kNotLoaded);
      return control->libraryObject;
    }
    case kNotifyRaiseEvent:
      // A null record pointer answers 0.
      if (!first) return 0;
      return detail::Dispatch(*reinterpret_cast<EventRecord*>(first));
    default:
      return 0;
  }
}

CommandArgument ControlReference(WindowId window, ControlId control) {
  const detail::LoadedControl& loaded = detail::RequireControl(window, control);
  CommandArgument reference;
  // The window goes in the low 32 bits and the control in the high: window 3 and control 5 give
  // 0x0000000500000003.
  reference.value = static_cast<std::int64_t>(static_cast<std::uint64_t>(window) |
                                              (static_cast<std::uint64_t>(control) << 32));
  reference.type = loaded.typeCode;
  return reference;
}

}  // namespace frame
