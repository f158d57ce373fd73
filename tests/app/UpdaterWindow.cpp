/*
 * Fixture that runs the updater's program start against a fake engine in a temporary run
 * directory. SetUp trusts the test certificate authority, points the run directory and update
 * server at test values and swaps in a batch runner that reports success. TearDown resets the
 * runtime, globals, task id and DLL commands, then drops the engine and the runner. Start runs the
 * test body from the first shown window and then destroys that window, while View and Tick read
 * and step the main window from inside that body.
 */
#include "UpdaterWindow.h"

#include "TestUpdateServer.h"
#include "app/DownloadGlobals.h"
#include "app/MainWindowIds.h"
#include "app/ProgramStart.h"
#include "app/SelfUpdate.h"
#include "app/SelfUpdateTesting.h"
#include "platform/frame/DllCommand.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "tests/support/TestCertificates.h"

void UpdaterWindowTest::SetUp() {
  TrustTestAuthority();
  frame::SetRunDirectoryForTesting(run_.Text());
  engine_ = std::make_unique<FakeEngine>(run_.Text());
  // Until ServeList starts the local server, every address points at the port ClosedPort gives.
  SetTestUpdateServer("https://127.0.0.1:" + std::to_string(ClosedPort()));
  // Every batch run is reported as succeeded, whatever text it is given.
  SetBatchRunnerForTesting([](const text::Text&) { return true; });
}

void UpdaterWindowTest::TearDown() {
  frame::testing::ResetRuntime();
  ReleaseGlobals();
  CurrentTaskId = 0;
  frame::ReleaseDllCommands();
  engine_.reset();
  SetBatchRunnerForTesting(nullptr);
}

void UpdaterWindowTest::ServeList(const std::string& list) {
  server_.Routes().Get("/up.txt", [list](const httplib::Request&, httplib::Response& response) {
    response.set_content(list, "text/plain");
  });
  server_.Start();
  // Address is read after Start, so the addresses name the running server.
  SetTestUpdateServer(server_.Address());
}

void UpdaterWindowTest::Start(const std::function<void()>& inside) {
  frame::testing::SetManualTimers(true);
  frame::testing::SetMessageBoxAnswerer(
      [this](const text::Text& text, std::int32_t buttons, const text::Text& title) {
        boxes_.push_back({text, buttons, title});
        // Boxes offering only OK get OK; any other box gets answer_, which is Cancel unless the
        // test sets it.
        return buttons == frame::kButtonsOk ? frame::kAnswerOk : answer_;
      });
  // Once only: a window loaded by an earlier test without a message loop may have left its
  // own shown notice waiting in the queue.
  bool ran = false;
  frame::testing::SetWindowShownHook([&](frame::WindowId window) {
    if (ran || !frame::testing::IsWindowShown(window)) return;
    ran = true;
    if (inside) inside();
    frame::testing::DestroyWindow(window);
  });
  EXPECT_EQ(ProgramStart(), 0);
}

WindowView UpdaterWindowTest::View() const {
  using frame::Property;
  WindowView view;
  view.title = frame::TextProperty(kMainWindow, kMainWindowSelf, Property::WindowTitle);
  view.status = frame::TextProperty(kMainWindow, kStatusLabel, Property::Caption);
  view.percent = frame::TextProperty(kMainWindow, kPercentLabel, Property::Caption);
  view.bar = frame::NumberProperty(kMainWindow, kProgressBar, Property::BarPosition);
  view.statusShown = frame::testing::IsControlShown(kMainWindow, kStatusLabel);
  view.percentShown = frame::testing::IsControlShown(kMainWindow, kPercentLabel);
  view.barShown = frame::testing::IsControlShown(kMainWindow, kProgressBar);
  view.startDisabled =
      frame::NumberProperty(kMainWindow, kStartButton, Property::ButtonDisabled) != 0;
  view.timerPeriod = frame::NumberProperty(kMainWindow, kProgressTimer, Property::TimerPeriod);
  return view;
}

bool UpdaterWindowTest::Tick() const {
  return frame::testing::TickTimer(kMainWindow, kProgressTimer);
}
