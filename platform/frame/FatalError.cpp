#include "platform/frame/FatalError.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/text/Text.h"
#include "platform/win32/CodePage.h"

namespace frame {
namespace {

std::atomic<FatalErrorPresenter> g_presenter{nullptr};

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void SetFatalErrorPresenter(FatalErrorPresenter presenter) { g_presenter.store(presenter); }

void FatalError(std::string_view message) {
  Text fullText = "运行时出错!";
  fullText += '\n';
  fullText.append(message);
  if (FatalErrorPresenter presenter = g_presenter.load()) {
    presenter(fullText);
  } else {
    WriteAll(STDERR_FILENO, AnsiToUtf8(fullText) + "\n");
  }
  // The exit routines must not run: they would release what the failing code may still hold.
  std::_Exit(-1);
}

}  // namespace frame
