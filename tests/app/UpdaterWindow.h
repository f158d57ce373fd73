#pragma once
// The updater started as the program starts, in a run directory of its own with the fake
// engine in it: the window is driven from inside the message loop, timers step by hand and
// message boxes are answered and noted.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "platform/frame/MessageBox.h"
#include "platform/text/Text.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServer.h"

struct SeenBox {
  text::Text text;
  std::int32_t buttons = -1;
  text::Text title;
};

// What the window shows, read through its properties.
struct WindowView {
  text::Text title;
  text::Text status;
  text::Text percent;
  std::int64_t bar = -1;
  bool statusShown = false;
  bool percentShown = false;
  bool barShown = false;
  bool startDisabled = false;
  std::int64_t timerPeriod = -1;
};

class UpdaterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves `list` as the update list; the server's other routes are the test's to add.
  void ServeList(const std::string& list);
  // Runs the program's start; once the window shows, runs `inside` and closes the window.
  void Start(const std::function<void()>& inside);

  WindowView View() const;
  // One tick of the progress timer; false when it is stopped.
  bool Tick() const;

  TempDirectory run_;
  std::unique_ptr<FakeEngine> engine_;
  TestServer server_;
  std::vector<SeenBox> boxes_;
  std::int32_t answer_ = frame::kAnswerCancel;
};
