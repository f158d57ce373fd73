// The start button: the chosen category's link is looked up in the update list, its Location
// asked for with redirects forbidden, and the answer downloaded as "update.zip".

#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "TestUpdateServer.h"
#include "UpdaterWindow.h"
#include "app/DownloadGlobals.h"
#include "app/MainWindowIds.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/Properties.h"
#include "platform/win32/CodePage.h"

namespace {

class PatchRequestTest : public UpdaterWindowTest {
 protected:
  void SetUp() override {
    UpdaterWindowTest::SetUp();
    server_.Routes().Get("/up.txt", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(list_, "text/plain");
    });
    server_.Routes().Get("/link/q", [this](const httplib::Request&, httplib::Response& response) {
      if (location_) response.set_header("Location", *location_);
      response.status = 302;
      response.set_content("<html>moved</html>", "text/html");
    });
    // A link that takes its time to answer, as a busy server does.
    server_.Routes().Get("/link/slow",
                         [this](const httplib::Request&, httplib::Response& response) {
                           std::this_thread::sleep_for(std::chrono::milliseconds(600));
                           response.set_header("Location", server_.Address() + "/files/q.zip");
                           response.status = 302;
                         });
    server_.Start();
    SetTestUpdateServer(server_.Address());
  }

  // Chooses `category` in the box and presses the start button; notes the task.
  void PressStart(const frame::Text& category) {
    Start([&] {
      frame::testing::MovePointerOnto(kMainWindow, kCategoryBox);
      frame::SetProperty(kMainWindow, kCategoryBox, frame::Property::BoxText, category);
      frame::testing::PressLeftButton(kMainWindow, kStartButton);
      view_ = View();
      url_ = TaskParams->Url();
      fileName_ = TaskParams->FileName();
    });
  }

  std::vector<std::string> RequestedPaths() {
    std::vector<std::string> paths;
    for (const RecordedRequest& request : server_.Requests()) {
      if (request.path != "/up.txt") paths.push_back(request.path);
    }
    return paths;
  }

  std::string list_;
  std::optional<std::string> location_;
  WindowView view_;
  frame::Text url_, fileName_;
};

TEST_F(PatchRequestTest, WithoutAChosenCategoryThePressAsksForOne) {
  list_ = "QRTZ:" + server_.Address() + "/link/q#QRTZ";
  for (const char* box : {"请选择需要下载的补丁", "【】星砂纹章", "QRTZ】星砂纹章"}) {
    SCOPED_TRACE(AnsiToUtf8(box));
    boxes_.clear();
    PressStart(box);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "请先选择需要下载的补丁！");
    EXPECT_EQ(boxes_[0].title, "提示");
    EXPECT_EQ(boxes_[0].buttons, frame::kButtonsOk);
    EXPECT_EQ(engine_->Counts().creates, 0);
    EXPECT_FALSE(view_.startDisabled);
    EXPECT_TRUE(RequestedPaths().empty());
    frame::testing::ResetRuntime();
  }
}

TEST_F(PatchRequestTest, TheLinksLocationBecomesTheDownloadAddress) {
  const std::string link = server_.Address() + "/link/q";
  struct Case {
    const char* name;
    std::string list;
    std::optional<std::string> location;
    std::string url;
    bool requested;
  };
  const std::string target = server_.Address() + "/files/q.zip";
  const Case cases[] = {
      // An HTTPS answer is downloaded as it stands, with its certificate checked.
      {"https", "x QRTZ:" + link + "#QRTZ y", target, target, true},
      {"https in capitals", "QRTZ:" + link + "#QRTZ", "HTTPS://host/q.zip", "HTTPS://host/q.zip",
       true},
      // Any other answer gets its first five bytes replaced by "http".
      {"plain http", "QRTZ:" + link + "#QRTZ", "http://host/q.zip", "http//host/q.zip", true},
      {"short", "QRTZ:" + link + "#QRTZ", "abc", "http", true},
      {"no Location", "QRTZ:" + link + "#QRTZ", std::nullopt, "http", true},
      {"no end marker", "QRTZ:" + link + "#VMKA", target, "http", false},
      {"tag in small letters", "qrtz:" + link + "#qrtz", target, "http", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list_ = c.list;
    location_ = c.location;
    const auto before = RequestedPaths().size();
    PressStart("【QRTZ】星砂纹章");
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(url_, c.url);
    EXPECT_EQ(fileName_, "update.zip");
    EXPECT_TRUE(view_.startDisabled);
    EXPECT_EQ(view_.timerPeriod, 1000);
    // Only the link itself is requested: its redirect is not followed.
    const auto paths = RequestedPaths();
    EXPECT_EQ(paths.size() - before, c.requested ? 1u : 0u);
    if (c.requested && paths.size() > before) {
      EXPECT_EQ(paths.back(), "/link/q");
    }
    frame::testing::ResetRuntime();
  }
}

TEST_F(PatchRequestTest, APressWhileTheLinkIsAskedForOrTheDownloadRunsDoesNothing) {
  list_ = "QRTZ:" + server_.Address() + "/link/slow#QRTZ";
  FakeEngineCounts afterDoubleClick, afterLaterPress;
  WindowView downloading;
  Start([&] {
    frame::testing::MovePointerOnto(kMainWindow, kCategoryBox);
    frame::SetProperty(kMainWindow, kCategoryBox, frame::Property::BoxText, "【QRTZ】星砂纹章");
    // A double click: the second press comes 150 ms later, while the first waits for the
    // link's answer and lets the window handle its messages.
    QTimer::singleShot(150, [] { frame::testing::PressLeftButton(kMainWindow, kStartButton); });
    frame::testing::PressLeftButton(kMainWindow, kStartButton);
    afterDoubleClick = engine_->Counts();
    downloading = View();
    frame::testing::PressLeftButton(kMainWindow, kStartButton);
    afterLaterPress = engine_->Counts();
  });
  EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/link/slow"});
  EXPECT_EQ(afterDoubleClick.creates, 1);
  EXPECT_EQ(afterDoubleClick.starts, 1);
  EXPECT_TRUE(downloading.startDisabled);
  EXPECT_EQ(downloading.timerPeriod, 1000);
  EXPECT_EQ(afterLaterPress.creates, 1);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
