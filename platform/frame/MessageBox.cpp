#include "platform/frame/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <optional>

#include "platform/frame/FrameRuntime.h"
#include "platform/kit/QtText.h"
#include "platform/win32/CodePage.h"

#ifdef UPDATER_TESTING
#include "platform/frame/FrameTesting.h"
#endif

namespace frame {
namespace {

// Qt's translation gives the standard buttons their labels. One it leaves in English has no
// translation installed, and is labelled here so that the box still reads as the program does.
void LabelIfUntranslated(QMessageBox& box, QMessageBox::StandardButton which, const char* english,
                         const text::Text& label) {
  QAbstractButton* button = box.button(which);
  if (button && QCoreApplication::translate("QPlatformTheme", english) == QLatin1String(english)) {
    button->setText(kit::FromText(label));
  }
}

// A box modal to the whole program and without an owner window. Its close button answers as
// Cancel does, or as OK when that is the only button.
std::int32_t ShowBox(QMessageBox::Icon icon, const text::Text& text, std::int32_t buttons,
                     const text::Text& title) {
  const bool okCancel = buttons == kButtonsOkCancel;
  QMessageBox box(icon, kit::FromText(title), kit::FromText(text),
                  okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  box.setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);
  LabelIfUntranslated(box, QMessageBox::Ok, "OK", "确定");
  if (okCancel) LabelIfUntranslated(box, QMessageBox::Cancel, "Cancel", "取消");
  // The box runs a loop of its own: timer ticks keep reaching their handlers meanwhile.
  return box.exec() == QMessageBox::Ok ? kAnswerOk : kAnswerCancel;
}

#ifdef UPDATER_TESTING
testing::MessageBoxAnswerer& AnswererForTesting() {
  static testing::MessageBoxAnswerer answerer;
  return answerer;
}

// The test's answer to a box, where a test answers the boxes; the answerer is copied first, as
// it may set another answerer while it runs.
std::optional<std::int32_t> AnswerForTesting(const text::Text& text, std::int32_t buttons,
                                             const text::Text& title) {
  if (!AnswererForTesting()) return std::nullopt;
  auto answerer = AnswererForTesting();
  return answerer(text, buttons, title);
}
#endif

}  // namespace

#ifdef UPDATER_TESTING
void testing::SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  AnswererForTesting() = std::move(answerer);
}
#endif

std::int32_t MessageBox(const text::Text& text, std::int32_t buttons, const text::Text& title) {
#ifdef UPDATER_TESTING
  if (const auto answer = AnswerForTesting(text, buttons, title)) return *answer;
#endif
  detail::EnsureApplication();
  return ShowBox(buttons == kButtonsOkCancel ? QMessageBox::Question : QMessageBox::Information,
                 text, buttons, title);
}

namespace detail {

void ShowFatalErrorBox(std::string_view fullText) {
  const text::Text text(fullText);
  const text::Text title = "错误";
#ifdef UPDATER_TESTING
  if (AnswerForTesting(text, kButtonsOk, title)) return;
#endif
  if (!QApplication::instance()) {
    std::fprintf(stderr, "%s\n", AnsiToUtf8(text).c_str());
    return;
  }
  ShowBox(QMessageBox::Critical, text, kButtonsOk, title);
}

}  // namespace detail
}  // namespace frame
