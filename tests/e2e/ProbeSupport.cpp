/*
 * Gives the window probes a monotonic clock in seconds, name=value printing in UTF-8 and a
 * message-box answerer that prints each box before answering; every print is flushed at once, so a
 * reader of the probe's output sees each line as soon as it is printed.
 */
#include "tests/e2e/ProbeSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/frame/FrameTesting.h"
#include "platform/frame/MessageBox.h"
#include "platform/win32/CodePage.h"

namespace probe {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole seconds plus nanoseconds as a fraction: 3 s and 500000000 ns give 3.5.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void PrintText(const char* name, const text::Text& value) {
  std::printf("%s=%s\n", name, AnsiToUtf8(value).c_str());
  std::fflush(stdout);
}

void AnswerMessageBoxes() {
  const char* wanted = std::getenv("UPDATE_E2E_ANSWER");
  // Read once, when the answerer is set, not again for each box.
  const bool answerOk = wanted != nullptr && std::strcmp(wanted, "ok") == 0;
  frame::testing::SetMessageBoxAnswerer(
      [answerOk](const text::Text& text, std::int32_t buttons, const text::Text& title) {
        std::printf("message_box=%s|%s|%d\n", AnsiToUtf8(title).c_str(), AnsiToUtf8(text).c_str(),
                    static_cast<int>(buttons));
        std::fflush(stdout);
        return answerOk || buttons == frame::kButtonsOk ? frame::kAnswerOk : frame::kAnswerCancel;
      });
}

}  // namespace probe
