#include "platform/frame/FatalError.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/HandleOwners.h"
#include "platform/text/Text.h"
#include "platform/win32/CodePage.h"

namespace frame {
namespace {

std::atomic<FatalErrorPresenter> g_presenter{nullptr};

}  // namespace

void SetFatalErrorPresenter(FatalErrorPresenter presenter) { g_presenter.store(presenter); }

void FatalError(std::string_view message) {
  text::Text fullText = "运行时出错!";
  fullText += '\n';
  fullText.append(message);
  if (FatalErrorPresenter presenter = g_presenter.load()) {
    presenter(fullText);
  } else {
    const std::string line = AnsiToUtf8(fullText) + "\n";
    WriteAll(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  }
  // The exit routines must not run: they would release what the failing code may still hold.
  std::_Exit(-1);
}

}  // namespace frame
