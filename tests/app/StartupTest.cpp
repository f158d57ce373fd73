// The program's start against a local update server: the package written into the run
// directory, the update list fetched, the window shown with its categories, and the
// handlers of the close and minimise buttons and the category box.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "TestUpdateServer.h"
#include "app/DownloadGlobals.h"
#include "app/MainWindowIds.h"
#include "app/ProgramStart.h"
#include "app/UpdateList.h"
#include "platform/frame/FatalError.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileAttributes.h"
#include "resources/Resources.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestServer.h"

namespace {

// Returns false for a missing path, since `GetFileAttributesA` then answers
// `INVALID_FILE_ATTRIBUTES`.
bool Hidden(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

// What the window shows when it first appears.
struct Shown {
  bool shown = false;
  bool frameless = false;
  text::Text title;
  std::vector<text::Text> items;
  text::Text boxText;
  std::int64_t inputMode = -1;
  // These defaults are the opposite of what the first-start test expects, as are those of `shown`,
  // `titleShown` and `inputMode`. A hook that never ran therefore cannot pass that test.
  bool barShown = true;
  bool percentShown = true;
  bool statusShown = true;
  bool titleShown = false;
  text::Text titleCaption;
};

class StartupTest : public ::testing::Test {
 protected:
  // The test authority is trusted so the program accepts the HTTPS test server. Any message box
  // fails the test, because none is expected at start unless a test replaces the answerer.
  void SetUp() override {
    TrustTestAuthority();
    frame::SetRunDirectoryForTesting(run_.Text());
    frame::testing::SetMessageBoxAnswerer(
        [](const text::Text& text, std::int32_t, const text::Text&) -> std::int32_t {
          ADD_FAILURE() << "unexpected message box: " << AnsiToUtf8(text);
          return frame::kAnswerCancel;
        });
  }

  // Resets the window runtime and releases the program's globals so the next test starts from
  // nothing.
  void TearDown() override {
    frame::testing::ResetRuntime();
    ReleaseGlobals();
  }

  // The route must exist before `Start`, which fetches the list during the program's start. `body`
  // is captured by value so it outlives this call.
  void ServeList(std::string body) {
    server_.Routes().Get("/up.txt", [body](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "text/plain");
    });
    server_.Start();
    SetTestUpdateServer(server_.Address());
  }

  // Runs the program's start; once the window shows, notes what it shows, runs `inside` and
  // closes the window, which ends the message loop.
  Shown Start(std::function<void()> inside = {}) {
    Shown seen;
    // The hook captures `seen` by reference. This works because `ProgramStart` runs its whole
    // message loop and returns before `Start` returns.
    frame::testing::SetWindowShownHook([&](frame::WindowId window) {
      using frame::Property;
      seen.shown = frame::testing::IsWindowShown(window);
      seen.frameless = frame::testing::IsFrameless(window);
      seen.title = frame::TextProperty(window, kMainWindowSelf, Property::WindowTitle);
      for (int i = 0; i < frame::testing::ItemCount(window, kCategoryBox); ++i) {
        seen.items.push_back(frame::testing::ItemText(window, kCategoryBox, i));
      }
      seen.boxText = frame::TextProperty(window, kCategoryBox, Property::BoxText);
      seen.inputMode = frame::NumberProperty(window, kCategoryBox, Property::InputMode);
      seen.barShown = frame::testing::IsControlShown(window, kProgressBar);
      seen.percentShown = frame::testing::IsControlShown(window, kPercentLabel);
      seen.statusShown = frame::testing::IsControlShown(window, kStatusLabel);
      seen.titleShown = frame::testing::IsControlShown(window, kTitleLabel);
      seen.titleCaption = frame::TextProperty(window, kTitleLabel, Property::Caption);
      if (inside) inside();
      // Destroying the window ends the message loop, which lets `ProgramStart` return.
      frame::testing::DestroyWindow(window);
    });
    EXPECT_EQ(ProgramStart(), 0);
    return seen;
  }

  TempDirectory run_;
  TestServer server_;
};

// The same six items appear whether or not the list was fetched, as the no-network test checks.
const std::vector<text::Text> kCategories = {
    "【QRTZ】星砂纹章", "【VMKA】远帆社图录",          "【LPNX】银钥灵图鉴",
    "【KORV】KORVELLE", "【RHVN】青岚飞羽Ravenhollow", "【TMDL】潮痕之门Tidemarkline",
};

TEST_F(StartupTest, FirstStartWritesThePackageFetchesTheListAndShowsTheWindow) {
  const std::string list = "QRTZ:https://host/q#QRTZ\r\nexe V.2.0</a>";
  ServeList(list);

  const Shown seen = Start();

  // The engine file written at start must match the embedded resource byte for byte and be hidden,
  // like the download folder.
  const auto engine = resources::EngineLibrary();
  EXPECT_EQ(ReadFile(run_.Path() / "xldl.dll"),
            std::string(reinterpret_cast<const char*>(engine.data()), engine.size()));
  EXPECT_TRUE(Hidden(run_.Path() / "xldl.dll"));
  EXPECT_TRUE(std::filesystem::is_directory(run_.Path() / "download"));
  EXPECT_TRUE(Hidden(run_.Path() / "download"));
  EXPECT_EQ(std::filesystem::current_path(), run_.Path());

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/up.txt");
  // Exactly one request is made for the list, and it uses HTTP/1.0.
  EXPECT_EQ(requests[0].version, "HTTP/1.0");
  EXPECT_EQ(UpdateListText, list);

  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.frameless);
  EXPECT_EQ(seen.title, "岚牌阁Varno数据更新 V2.0");
  EXPECT_EQ(seen.items, kCategories);
  EXPECT_EQ(seen.boxText, "请选择需要下载的补丁");
  EXPECT_EQ(seen.inputMode, 1);
  EXPECT_FALSE(seen.barShown);
  EXPECT_FALSE(seen.percentShown);
  EXPECT_FALSE(seen.statusShown);
  EXPECT_TRUE(seen.titleShown);
  // Only the caption's prefix is fixed. Whatever follows it is not checked.
  EXPECT_EQ(seen.titleCaption.rfind("【岚牌阁Varno数据更新·V2.0】  ", 0), 0u);
  EXPECT_TRUE(TaskParams && TaskInfo);
}

// An engine file or folder already in place is neither overwritten nor hidden, while the download
// folder is still made hidden.
TEST_F(StartupTest, APreparedRunDirectoryKeepsWhatItHolds) {
  ServeList("list");
  struct Case {
    const char* name;
    bool folder;
  };
  for (const Case& c : {Case{"an old engine file", false}, Case{"a folder in its place", true}}) {
    SCOPED_TRACE(c.name);
    const auto engine = run_.Path() / "xldl.dll";
    // Clears what the previous round left at the engine's name, whether file or folder.
    std::filesystem::remove_all(engine);
    if (c.folder) {
      std::filesystem::create_directory(engine);
    } else {
      WriteFile(engine, "old engine");
    }
    Start();
    EXPECT_EQ(std::filesystem::is_directory(engine), c.folder);
    if (!c.folder) {
      EXPECT_EQ(ReadFile(engine), "old engine");
    }
    EXPECT_FALSE(Hidden(engine));
    EXPECT_TRUE(Hidden(run_.Path() / "download"));
    // `TearDown` runs once per test, so the runtime is reset here between rounds.
    frame::testing::ResetRuntime();
  }
}

TEST_F(StartupTest, AListIsReadUpToItsFirstZeroByte) {
  // The length is passed explicitly so the zero byte and the text after it reach the server.
  // Without it, the string would end at the zero byte.
  ServeList(std::string("QRTZ:a#QRTZ\0exe V.9.0</a>", 25));
  Start();
  EXPECT_EQ(UpdateListText, "QRTZ:a#QRTZ");
}

TEST_F(StartupTest, WithoutNetworkTheWindowStillShowsSixCategories) {
  // A port with nothing listening. The fetch fails, the list text stays empty, and the window
  // still shows.
  SetTestUpdateServer("https://127.0.0.1:" + std::to_string(ClosedPort()));
  const Shown seen = Start();
  EXPECT_TRUE(UpdateListText.empty());
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.items, kCategories);
}

TEST_F(StartupTest, MinimiseActsOnThePressAndADisabledButtonTakesNone) {
  ServeList("list");
  std::int64_t afterDisabledPress = -1;
  std::int64_t afterPress = -1;
  Start([&] {
    // While the button is disabled, a press leaves the display state normal. Once enabled, the
    // same press acts at once, before the hook returns.
    frame::SetProperty(kMainWindow, kMinimiseButton, frame::Property::ButtonDisabled, 1);
    frame::testing::PressLeftButton(kMainWindow, kMinimiseButton);
    afterDisabledPress =
        frame::NumberProperty(kMainWindow, kMainWindowSelf, frame::Property::DisplayState);
    frame::SetProperty(kMainWindow, kMinimiseButton, frame::Property::ButtonDisabled, 0);
    frame::testing::PressLeftButton(kMainWindow, kMinimiseButton);
    afterPress = frame::ReadProperty(kMainWindow, kMainWindowSelf, 18).number;
  });
  EXPECT_EQ(afterDisabledPress, frame::kDisplayNormal);
  EXPECT_EQ(afterPress, 2);
}

TEST_F(StartupTest, ThePointerOnTheCategoryBoxOpensItsList) {
  ServeList("list");
  bool openBefore = true;
  bool openAfter = false;
  bool stillOpen = false;
  Start([&] {
    openBefore = frame::testing::IsListOpen(kMainWindow, kCategoryBox);
    frame::testing::MovePointerOnto(kMainWindow, kCategoryBox);
    openAfter = frame::testing::IsListOpen(kMainWindow, kCategoryBox);
    // A second move onto the box leaves the list open rather than toggling it closed.
    frame::testing::MovePointerOnto(kMainWindow, kCategoryBox);
    stillOpen = frame::testing::IsListOpen(kMainWindow, kCategoryBox);
  });
  EXPECT_FALSE(openBefore);
  EXPECT_TRUE(openAfter);
  EXPECT_TRUE(stillOpen);
}

TEST_F(StartupTest, TheWindowIsDraggedByItsFace) {
  ServeList("list");
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Start([&] {
    frame::testing::WindowPosition(kMainWindow, x0, y0);
    // A point of the panel beside the start button, where no control lies.
    frame::testing::DragWindowFace(kMainWindow, 420, 330, 40, -25);
    frame::testing::WindowPosition(kMainWindow, x1, y1);
  });
  EXPECT_EQ(x1 - x0, 40);
  EXPECT_EQ(y1 - y0, -25);
}

// The exit routine's work, seen from an atexit handler that runs after the exit sequence.
void ReportReleasedGlobals() {
  // Prints either way, so an absent line means the handler never ran.
  const bool released = !TaskParams && !TaskInfo && UpdateListText.empty();
  std::fprintf(stderr, "globals released: %s\n", released ? "yes" : "no");
}

TEST_F(StartupTest, CloseEndsTheProgramOnThePressThroughTheExitSequence) {
  // `EXPECT_EXIT` runs the block in a child process. With the "threadsafe" style, the child
  // re-runs the test binary from the start instead of forking the current threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ServeList("list");
  EXPECT_EXIT(
      {
        std::atexit(&ReportReleasedGlobals);
        frame::testing::SetWindowShownHook([](frame::WindowId) {
          // The close press must end the process through its exit sequence. `DestroyWindow` only
          // ends the loop if the press returns, and the printed line then fails the match.
          frame::testing::PressLeftButton(kMainWindow, kCloseButton);
          std::fprintf(stderr, "still running after the press\n");
          frame::testing::DestroyWindow(kMainWindow);
        });
        ProgramStart();
      },
      ::testing::ExitedWithCode(0),
      ::testing::AllOf(::testing::HasSubstr("globals released: yes"),
                       ::testing::Not(::testing::HasSubstr("still running"))));
}

TEST_F(StartupTest, AFatalErrorShowsItsBoxAndSkipsTheExitRoutine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ServeList("list");
  // Setting a property on a control the window lacks must raise the fatal error box. The process
  // must exit with 255, and the absent line shows the atexit handler did not run.
  EXPECT_EXIT(
      {
        std::atexit(&ReportReleasedGlobals);
        frame::testing::SetMessageBoxAnswerer(
            [](const text::Text& text, std::int32_t, const text::Text& title) -> std::int32_t {
              std::fprintf(stderr, "box %s: %s\n", title.c_str(), text.c_str());
              return frame::kAnswerOk;
            });
        frame::testing::SetWindowShownHook([](frame::WindowId) {
          // A control that the window does not hold.
          frame::SetProperty(kMainWindow, 0x16019999, frame::Property::Caption, "x");
        });
        ProgramStart();
      },
      ::testing::ExitedWithCode(255),
      ::testing::AllOf(
          ::testing::HasSubstr("box 错误: 运行时出错!\n指定窗口或窗口组件不存在或尚未载入\n"),
          ::testing::Not(::testing::HasSubstr("globals released"))));
}

}  // namespace
