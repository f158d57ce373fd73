// The window frame with a small window of the tests' own: the created event, timers, message
// boxes, pending messages, the linked-library protocol and the kit's clamped bar.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/frame/FatalError.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/LinkedLibrary.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Program.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "platform/kit/KitIndices.h"
#include "platform/kit/QtText.h"

namespace {

// Ids the frame looks up in the described window; kSelf stands for the window itself, as used when
// its title is read and written.
constexpr frame::WindowId kWindow = 0x52010007;
constexpr frame::ControlId kSelf = 0x06010007;
constexpr frame::ControlId kTimer = 0x16010101;
constexpr frame::ControlId kBar = 0x16010102;
constexpr frame::ControlId kButton = 0x16010103;
constexpr frame::ControlId kLibraryControl = 0x16010104;
constexpr frame::ControlId kUnlinkedControl = 0x16010105;
// The control type the test library offers through its controlTypes table; the unlinked control
// asks for a type that no linked library lists.
constexpr std::uint32_t kLibraryType = 0x00030001;

// Everything the handlers and library callbacks observe, reset in SetUp. shownAtCreation starts
// true, so the created-event test fails if the handler never runs.
struct Seen {
  int ticks = 0;
  bool shownAtCreation = true;
  std::vector<std::int32_t> buttonArguments;
  std::vector<std::intptr_t> notifyCodes;
  std::intptr_t handedEntry = 0;
  std::function<void()> onTick;
  std::vector<std::intptr_t> creationValues;
};
Seen g_seen;

// Records whether the window was already visible when its created event fired.
void OnCreated(frame::EventRecord&) {
  g_seen.shownAtCreation = frame::testing::IsWindowShown(kWindow);
}
void OnTick(frame::EventRecord&) {
  ++g_seen.ticks;
  if (g_seen.onTick) g_seen.onTick();
}
// Keeps the arguments and hands back 42 through the record, which the raise-event test expects to
// find after SystemNotify returns.
void OnButton(frame::EventRecord& record) {
  g_seen.buttonArguments.assign(record.arguments, record.arguments + record.argumentCount);
  record.hasResult = 1;
  record.result = 42;
}

// Records each code it is sent. At start it keeps the first value, the entry the frame hands over,
// and answers 0; every other code gets -1.
std::intptr_t LibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t) {
  g_seen.notifyCodes.push_back(code);
  if (code == frame::kNotifyStart) g_seen.handedEntry = first;
  return code == frame::kNotifyStart ? 0 : -1;
}

int g_libraryObject = 0;

// Keeps all fourteen creation values for the test to inspect, and returns g_libraryObject's
// address as the control's object, which kNotifyControlObject must give back.
std::intptr_t CreateLibraryControl(std::intptr_t v1, std::intptr_t v2, std::intptr_t v3,
                                   std::intptr_t v4, std::intptr_t v5, std::intptr_t v6,
                                   std::intptr_t v7, std::intptr_t v8, std::intptr_t v9,
                                   std::intptr_t v10, std::intptr_t v11, std::intptr_t v12,
                                   std::intptr_t v13, std::intptr_t v14) {
  g_seen.creationValues = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14};
  return reinterpret_cast<std::intptr_t>(&g_libraryObject);
}

// Only code 1 yields the creation function; any other code gets null.
void* LibraryControlInterface(std::int32_t code) {
  return code == 1 ? reinterpret_cast<void*>(&CreateLibraryControl) : nullptr;
}

// A 200 by 100 window with five controls. The bar's initial maximum of 100 is the bound the
// clamping test reads back.
frame::WindowDescription TestWindow() {
  frame::WindowDescription window;
  window.id = kWindow;
  window.selfId = kSelf;
  window.title = "test";
  window.width = 200;
  window.height = 100;
  window.events = {{frame::kWindowCreatedEvent, &OnCreated}};
  frame::ControlDescription timer;
  timer.kind = frame::ControlKind::Timer;
  timer.id = kTimer;
  timer.events = {{frame::kTimerTickEvent, &OnTick}};
  frame::ControlDescription bar;
  bar.kind = frame::ControlKind::ProgressbarEx;
  bar.id = kBar;
  bar.width = 100;
  bar.height = 10;
  bar.initial = {{kit::kBarMaximum, {100, {}}}};
  frame::ControlDescription button;
  button.kind = frame::ControlKind::ButtonEx;
  button.id = kButton;
  button.width = 20;
  button.height = 20;
  button.events = {{kit::kButtonLeftButtonDown, &OnButton}};
  frame::ControlDescription library;
  library.kind = frame::ControlKind::LibraryControl;
  library.id = kLibraryControl;
  library.left = 64;
  library.top = 40;
  library.width = 32;
  library.height = 24;
  library.libraryType = kLibraryType;
  // A copy of the library control, so both share geometry and differ only in id and library type.
  frame::ControlDescription unlinked = library;
  unlinked.id = kUnlinkedControl;
  unlinked.libraryType = 0x00050001;  // no library of the list offers it
  window.controls = {timer, bar, button, library, unlinked};
  return window;
}

class FrameTest : public ::testing::Test {
 protected:
  // InitialiseRuntime already tells the libraries of the start, which is why the start-notice test
  // loads no window.
  void SetUp() override {
    g_seen = Seen();
    frame::LinkedLibrary library;
    library.name = "test";
    library.notify = &LibraryNotify;
    library.controlTypes = {{kLibraryType, &LibraryControlInterface}};
    frame::InitialiseRuntime({library}, {TestWindow()});
  }
  // Resets the runtime so the next SetUp's InitialiseRuntime begins from nothing.
  void TearDown() override { frame::testing::ResetRuntime(); }
};

TEST_F(FrameTest, TheCreatedEventComesBeforeTheWindowShows) {
  frame::LoadWindow(kWindow);
  // False here while the window shows afterwards means the created event ran before showing.
  EXPECT_FALSE(g_seen.shownAtCreation);
  EXPECT_TRUE(frame::testing::IsWindowShown(kWindow));
}

TEST_F(FrameTest, LibrariesAreHandedTheSystemNotifyEntryAtStart) {
  ASSERT_EQ(g_seen.notifyCodes, std::vector<std::intptr_t>{frame::kNotifyStart});
  EXPECT_EQ(g_seen.handedEntry, reinterpret_cast<std::intptr_t>(&frame::SystemNotify));
}

TEST_F(FrameTest, ALibraryRaisesEventsThroughTheSystemNotifyEntry) {
  frame::LoadWindow(kWindow);
  frame::EventRecord record;
  record.window = kWindow;
  record.control = kButton;
  record.eventIndex = kit::kButtonLeftButtonDown;
  record.argumentCount = 2;
  record.arguments[0] = 7;
  record.arguments[1] = 9;
  // SystemNotify answers 1 when a bound handler ran, and the record carries the handler's result
  // back to the caller.
  EXPECT_EQ(
      frame::SystemNotify(frame::kNotifyRaiseEvent, reinterpret_cast<std::intptr_t>(&record), 0),
      1);
  EXPECT_EQ(g_seen.buttonArguments, (std::vector<std::int32_t>{7, 9}));
  EXPECT_EQ(record.hasResult, 1);
  EXPECT_EQ(record.result, 42);

  // The same record with an unbound event index makes SystemNotify answer 0.
  record.eventIndex = 99;  // no handler bound
  EXPECT_EQ(
      frame::SystemNotify(frame::kNotifyRaiseEvent, reinterpret_cast<std::intptr_t>(&record), 0),
      0);
}

TEST_F(FrameTest, ALibraryControlIsMadeThroughItsTypesInterface) {
  frame::LoadWindow(kWindow);
  ASSERT_EQ(g_seen.creationValues.size(), 14u);
  EXPECT_NE(g_seen.creationValues[3], 0);  // the parent window
  // The seventh to twelfth creation values are the described left, top, width and height, then the
  // window id and the control id.
  EXPECT_EQ(std::vector<std::intptr_t>(g_seen.creationValues.begin() + 6,
                                       g_seen.creationValues.begin() + 12),
            (std::vector<std::intptr_t>{64, 40, 32, 24, kWindow, kLibraryControl}));
  EXPECT_EQ(frame::SystemNotify(frame::kNotifyControlObject, kWindow, kLibraryControl),
            reinterpret_cast<std::intptr_t>(&g_libraryObject));

  // The reference packs the window id into the low 32 bits and the control id into the high 32.
  // For example, 0x52010007 and 0x16010104 give 0x1601010452010007; its type is the library's
  // control type.
  const frame::CommandArgument reference = frame::ControlReference(kWindow, kLibraryControl);
  EXPECT_EQ(static_cast<std::uint64_t>(reference.value),
            static_cast<std::uint64_t>(kWindow) | (std::uint64_t{kLibraryControl} << 32));
  EXPECT_EQ(reference.type, kLibraryType);
}

TEST_F(FrameTest, AControlThatIsNotLoadedIsFatal) {
  // The threadsafe style re-executes the test binary for each death test rather than forking the
  // process as it stands.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Prints the box text to stderr, where EXPECT_EXIT matches it, and answers OK so no box waits
  // for a user.
  auto quiet = [](const text::Text& text, std::int32_t, const text::Text&) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return frame::kAnswerOk;
  };
  // The one message every case below must print before exiting with 255.
  const char* expected = "指定窗口或窗口组件不存在或尚未载入";
  struct Case {
    const char* name;
    void (*use)();
  };
  const Case cases[] = {
      {"a control of an unlinked library",
       [] { frame::SystemNotify(frame::kNotifyControlObject, kWindow, kUnlinkedControl); }},
      {"a destroyed library control",
       [] {
         // Once the library reports the control destroyed, asking for its object is fatal.
         frame::SystemNotify(frame::kNotifyControlDestroyed, kWindow, kLibraryControl);
         frame::SystemNotify(frame::kNotifyControlObject, kWindow, kLibraryControl);
       }},
      {"a control the window does not hold",
       [] { frame::SetProperty(kWindow, 0x16019999, frame::Property::Caption, "x"); }},
      {"a window that is not loaded",
       [] { frame::SetProperty(0x52019999, kBar, frame::Property::BarPosition, 1); }},
  };
  // Each child loads the window first, so only the case's own misuse can end it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          frame::testing::SetMessageBoxAnswerer(quiet);
          frame::LoadWindow(kWindow);
          c.use();
        },
        ::testing::ExitedWithCode(255), expected);
  }
}

void ExitRoutine() { std::fprintf(stderr, "exit routine\n"); }
std::intptr_t LoudNotify(std::int32_t code, std::intptr_t, std::intptr_t) {
  std::fprintf(stderr, "notify %d\n", static_cast<int>(code));
  return 0;
}

// Expected order: the start notice sent during InitialiseRuntime, then the registered exit
// routine, then one more notice to the library. The exit status is the one given to EndProgram.
TEST_F(FrameTest, TheExitSequenceRunsTheExitRoutineThenTellsTheLibraries) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Dropping the runtime built by SetUp leaves LoudNotify's library as the only one notified.
  EXPECT_EXIT(
      {
        frame::testing::ResetRuntime();
        frame::LinkedLibrary library;
        library.notify = &LoudNotify;
        frame::InitialiseRuntime({library}, {TestWindow()});
        frame::LoadWindow(kWindow);
        frame::RegisterExitRoutine(&ExitRoutine);
        frame::EndProgram(3);
      },
      ::testing::ExitedWithCode(3), "notify 1\nexit routine\nnotify 6\n");
}

// A run directory that cannot be entered would leave the self-update's batch file working
// in another folder: the start ends there, before any library hears of it.
bool g_libraryToldOfStart = false;
// Notes only whether the start notice has arrived.
std::intptr_t NotingNotify(std::int32_t code, std::intptr_t, std::intptr_t) {
  if (code == frame::kNotifyStart) g_libraryToldOfStart = true;
  return 0;
}

TEST_F(FrameTest, ARunDirectoryThatCannotBeEnteredEndsTheStartFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Reports whether the box names both the folder and the reason, and whether the library had
  // heard of the start yet. The pattern needs both to pass.
  auto verdict = [](const text::Text& text, std::int32_t, const text::Text&) {
    const bool named =
        text.find("/tmp/no-such-run-directory\n不能进入这个文件夹。") != text::Text::npos;
    std::fprintf(stderr, "refused, %s, %s\n", named ? "folder and reason named" : "unclear",
                 g_libraryToldOfStart ? "after the start" : "before the start");
    return frame::kAnswerOk;
  };
  EXPECT_EXIT(
      {
        frame::testing::ResetRuntime();
        frame::testing::SetMessageBoxAnswerer(verdict);
        frame::SetRunDirectoryForTesting("/tmp/no-such-run-directory");
        frame::LinkedLibrary library;
        library.notify = &NotingNotify;
        frame::InitialiseRuntime({library}, {TestWindow()});
      },
      ::testing::ExitedWithCode(255), "refused, folder and reason named, before the start\n$");
}

TEST_F(FrameTest, ATimerTicksOnlyWhileItHasAPeriod) {
  // With manual timers, a tick happens only on TickTimer, which returns false while the period is
  // 0.
  frame::testing::SetManualTimers(true);
  frame::LoadWindow(kWindow);
  EXPECT_FALSE(frame::testing::TickTimer(kWindow, kTimer));
  frame::SetProperty(kWindow, kTimer, frame::Property::TimerPeriod, 1000);
  EXPECT_EQ(frame::NumberProperty(kWindow, kTimer, frame::Property::TimerPeriod), 1000);
  EXPECT_TRUE(frame::testing::TickTimer(kWindow, kTimer));
  EXPECT_TRUE(frame::testing::TickTimer(kWindow, kTimer));
  frame::SetProperty(kWindow, kTimer, frame::Property::TimerPeriod, 0);
  EXPECT_FALSE(frame::testing::TickTimer(kWindow, kTimer));
  // Two ticks, one from each TickTimer call made while the period was 1000.
  EXPECT_EQ(g_seen.ticks, 2);
}

TEST_F(FrameTest, WritingTheSamePeriodDoesNotRestartTheTimer) {
  frame::LoadWindow(kWindow);
  // Were each write a restart, writes far more frequent than the period would starve the
  // timer and this loop would never end.
  while (g_seen.ticks < 2) {
    // The same 20 is written on every pass, so the loop ends only if an unchanged period leaves
    // the running timer alone.
    frame::SetProperty(kWindow, kTimer, frame::Property::TimerPeriod, 20);
    frame::ProcessPendingMessages();
  }
  EXPECT_GE(g_seen.ticks, 2);
}

TEST_F(FrameTest, PendingMessagesDeliverADueTick) {
  frame::LoadWindow(kWindow);
  // A 1 ms period; the loop below spins until ProcessPendingMessages delivers the due tick.
  frame::SetProperty(kWindow, kTimer, frame::Property::TimerPeriod, 1);
  while (g_seen.ticks == 0) frame::ProcessPendingMessages();
  EXPECT_GE(g_seen.ticks, 1);
}

TEST_F(FrameTest, TimerTicksKeepComingWhileAMessageBoxWaits) {
  frame::LoadWindow(kWindow);
  // The third tick dismisses the box, so MessageBox can return only if ticks keep arriving while
  // it waits.
  g_seen.onTick = [] {
    if (g_seen.ticks >= 3) frame::testing::DismissMessageBox();
  };
  frame::SetProperty(kWindow, kTimer, frame::Property::TimerPeriod, 5);
  EXPECT_EQ(frame::MessageBox("waiting", frame::kButtonsOk, "title"), frame::kAnswerOk);
  EXPECT_GE(g_seen.ticks, 3);
}

// The answerer takes the place of the real box: it receives the text, buttons and title, and its
// answer becomes MessageBox's result.
TEST_F(FrameTest, TheAnswererSeesEveryBoxAndDecides) {
  struct Box {
    text::Text text;
    std::int32_t buttons;
    text::Text title;
  };
  std::vector<Box> boxes;
  frame::testing::SetMessageBoxAnswerer(
      [&](const text::Text& text, std::int32_t buttons, const text::Text& title) {
        boxes.push_back({text, buttons, title});
        return frame::kAnswerCancel;
      });
  EXPECT_EQ(frame::MessageBox("问题", frame::kButtonsOkCancel, "提示"), frame::kAnswerCancel);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "问题");
  EXPECT_EQ(boxes[0].buttons, frame::kButtonsOkCancel);
  EXPECT_EQ(boxes[0].title, "提示");
}

// What the real box showed: its title, the labels of its OK and Cancel buttons (empty for a
// button it does not have), how many buttons it had, and whether it held the whole program
// without an owner window.
struct ShownBox {
  text::Text title;
  bool programModal = false;
  text::Text ok;
  text::Text cancel;
  qsizetype buttonCount = 0;
};

// Once the frame's box is up, records what it shows, tells `seen`, and answers it: presses
// `press`, or closes the box as its close button would when `press` is NoButton.
void AnswerShownBox(ShownBox& shown, QMessageBox::StandardButton press,
                    std::function<void()> seen = nullptr) {
  // MessageBox does not return until answered, so a 5 ms timer polls from inside the box's loop
  // for the active modal box. It stops and deletes itself once it has found one.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, &shown, press, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    shown.title = kit::ToText(box->windowTitle());
    // Program-modal means application modality with no parent widget.
    shown.programModal = box->windowModality() == Qt::ApplicationModal && !box->parentWidget();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) shown.ok = kit::ToText(ok->text());
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) {
      shown.cancel = kit::ToText(cancel->text());
    }
    shown.buttonCount = box->buttons().size();
    if (seen) seen();
    if (press == QMessageBox::NoButton) {
      box->close();
    } else {
      // Assumes the box has the pressed button; the case table only presses buttons that its
      // button set includes.
      box->button(press)->click();
    }
  });
  poll->start(5);
}

struct BoxCase {
  const char* name;
  std::int32_t buttons;
  QMessageBox::StandardButton press;
  std::int32_t answer;
};
// Closing the box counts as OK when OK is the only button, and as Cancel when there is a Cancel.
const BoxCase kBoxCases[] = {
    {"OK pressed", frame::kButtonsOk, QMessageBox::Ok, frame::kAnswerOk},
    {"OK closed", frame::kButtonsOk, QMessageBox::NoButton, frame::kAnswerOk},
    {"OK and Cancel, OK pressed", frame::kButtonsOkCancel, QMessageBox::Ok, frame::kAnswerOk},
    {"OK and Cancel, Cancel pressed", frame::kButtonsOkCancel, QMessageBox::Cancel,
     frame::kAnswerCancel},
    {"OK and Cancel, closed", frame::kButtonsOkCancel, QMessageBox::NoButton, frame::kAnswerCancel},
};

// Checks one case: the answer, the title, program modality, the labels and the number of buttons.
void ExpectChineseButtons(const BoxCase& c) {
  SCOPED_TRACE(c.name);
  ShownBox shown;
  AnswerShownBox(shown, c.press);
  EXPECT_EQ(frame::MessageBox("检测到有新版本，是否更新？", c.buttons, "提示"), c.answer);
  EXPECT_EQ(shown.title, "提示");
  EXPECT_TRUE(shown.programModal);
  EXPECT_EQ(shown.ok, "确定");
  const bool okCancel = c.buttons == frame::kButtonsOkCancel;
  EXPECT_EQ(shown.cancel, okCancel ? "取消" : "");
  EXPECT_EQ(shown.buttonCount, okCancel ? 2 : 1);
}

// The tests run with the C locale: the labels do not follow the machine's language.
TEST_F(FrameTest, TheBoxsButtonsSpeakTheProgramsLanguage) {
  for (const BoxCase& c : kBoxCases) ExpectChineseButtons(c);
  // Qt's own translation gives them, as it gives every standard text Qt shows.
  EXPECT_EQ(kit::ToText(QCoreApplication::translate("QPlatformTheme", "OK")), "确定");
  EXPECT_EQ(kit::ToText(QCoreApplication::translate("QLineEdit", "&Copy")), "复制(&C)");
}

// Answers every text Qt asks for with the English it was given, as a machine without Qt's
// translations would.
class UntranslatedTexts : public QTranslator {
 public:
  // Not empty, so Qt consults it, and every text comes back as the source English.
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* sourceText, const char*, int) const override {
    return QString::fromLatin1(sourceText);
  }
};

TEST_F(FrameTest, WithoutQtsTranslationTheBoxLabelsItsButtonsItself) {
  UntranslatedTexts untranslated;
  // The most recently installed translator is searched first, so this one overrides Qt's own
  // translation while the cases run.
  QCoreApplication::installTranslator(&untranslated);
  for (const BoxCase& c : kBoxCases) ExpectChineseButtons(c);
  // Removed so that later tests see Qt's translations again.
  QCoreApplication::removeTranslator(&untranslated);
}

TEST_F(FrameTest, TheFatalErrorBoxSpeaksTheProgramsLanguage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The box is the real one: no answerer is set, so AnswerShownBox presses its OK button.
  EXPECT_EXIT(
      {
        static ShownBox shown;
        // The process ends as the box closes: what it showed is written out before.
        AnswerShownBox(shown, QMessageBox::Ok, [] {
          // Printed from the seen callback before the click, because the process ends as the box
          // closes.
          std::fprintf(stderr, "title %s, OK %s, %d button\n", shown.title.c_str(),
                       shown.ok.c_str(), static_cast<int>(shown.buttonCount));
        });
        frame::FatalError("内存不足");
      },
      ::testing::ExitedWithCode(255), "title 错误, OK 确定, 1 button\n");
}

// Writes are clamped to between 0 and the maximum: 150 reads back as 100 and -5 as 0. Lowering the
// maximum to 40 pulls a position of 100 down to 40.
TEST_F(FrameTest, TheBarPositionStaysBetweenZeroAndTheMaximum) {
  frame::LoadWindow(kWindow);
  struct Case {
    std::int64_t written;
    std::int64_t read;
  };
  for (const Case& c : {Case{50, 50}, Case{150, 100}, Case{-5, 0}, Case{100, 100}}) {
    frame::SetProperty(kWindow, kBar, frame::Property::BarPosition, c.written);
    EXPECT_EQ(frame::NumberProperty(kWindow, kBar, frame::Property::BarPosition), c.read)
        << c.written;
  }
  frame::SetProperty(kWindow, kBar, frame::Property::Maximum, 40);
  EXPECT_EQ(frame::NumberProperty(kWindow, kBar, frame::Property::BarPosition), 40);
}

TEST_F(FrameTest, TheWindowsTitleAndTheButtonsPressArguments) {
  frame::LoadWindow(kWindow);
  frame::SetProperty(kWindow, kSelf, frame::Property::WindowTitle, "已下载50.0%");
  EXPECT_EQ(frame::TextProperty(kWindow, kSelf, frame::Property::WindowTitle), "已下载50.0%");
  frame::testing::PressLeftButton(kWindow, kButton);
  // 10 and 10 match half of the button's 20 by 20 size.
  EXPECT_EQ(g_seen.buttonArguments, (std::vector<std::int32_t>{10, 10}));
}

TEST_F(FrameTest, TheMessageLoopEndsWithTheLastWindow) {
  frame::LoadWindow(kWindow);
  // The hook destroys the window as soon as it shows, so RunMessageLoop sees the last window go
  // and returns 0.
  frame::testing::SetWindowShownHook(
      [](frame::WindowId window) { frame::testing::DestroyWindow(window); });
  EXPECT_EQ(frame::RunMessageLoop(), 0);
  EXPECT_FALSE(frame::testing::IsWindowShown(kWindow));
}

}  // namespace
