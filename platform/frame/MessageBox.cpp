#include "platform/frame/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/frame/FrameRuntime.h"
#include "platform/kit/QtText.h"
#include "platform/win32/CodePage.h"

namespace frame {

std::int32_t MessageBox(const Text& text, std::int32_t buttons, const Text& title) {
  detail::Runtime& state = detail::State();
  if (state.answerer) {
    auto answerer = state.answerer;
    return answerer(text, buttons, title);
  }
  detail::EnsureApplication();
  const bool okCancel = buttons == kButtonsOkCancel;
  QMessageBox box(okCancel ? QMessageBox::Question : QMessageBox::Information, kit::FromText(title),
                  kit::FromText(text),
                  okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  box.setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);
  // The box runs a loop of its own: timer ticks keep reaching their handlers meanwhile.
  return box.exec() == QMessageBox::Ok ? kAnswerOk : kAnswerCancel;
}

namespace detail {

void ShowFatalErrorBox(std::string_view fullText) {
  const Text text(fullText);
  const Text title = "错误";
  Runtime& state = State();
  if (state.answerer) {
    auto answerer = state.answerer;
    answerer(text, kButtonsOk, title);
    return;
  }
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s\n", AnsiToUtf8(text).c_str());
    return;
  }
  QMessageBox box(QMessageBox::Critical, kit::FromText(title), kit::FromText(text), QMessageBox::Ok,
                  nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace detail
}  // namespace frame
