// The start button: the chosen category's link is looked up in the update list, its Location
// asked for with redirects forbidden, and the answer downloaded as "update.zip".

#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "TestUpdateServer.h"
#include "UpdaterWindow.h"
#include "app/DownloadGlobals.h"
#include "app/MainWindow.h"
#include "app/MainWindowIds.h"
#include "platform/dlengine/XlDownload.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/Properties.h"
#include "platform/text/TextBetween.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinHttpTesting.h"
#include "tests/support/RawServer.h"

namespace {

class PatchRequestTest : public UpdaterWindowTest {
 protected:
  void SetUp() override {
    UpdaterWindowTest::SetUp();
    server_.Routes().Get("/up.txt", [this](const httplib::Request&, httplib::Response& response) {
      response.status = listStatus_;
      if (!listBreaksAfter_) {
        response.set_content(list_, "text/plain");
        return;
      }
      // The whole list is announced and the connection drops after its first part.
      response.set_content_provider(list_.size(), "text/plain",
                                    [this](size_t, size_t, httplib::DataSink& sink) {
                                      sink.write(list_.data(), *listBreaksAfter_);
                                      return false;
                                    });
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
  void PressStart(const text::Text& category) {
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
  std::optional<size_t> listBreaksAfter_;  // bytes of the list sent before the connection drops
  int listStatus_ = 200;
  std::optional<std::string> location_;
  WindowView view_;
  text::Text url_, fileName_;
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

// Without a Location the download of "http" is started all the same and the engine refuses it
// as a bad address; the status line then says what kept the address from being had. Only an
// address that came and is bad is called one.
TEST_F(PatchRequestTest, AFailedDownloadSaysWhyThereWasNoAddress) {
  loopback::RawServer link([](const std::string& request) {
    loopback::RawReply reply;
    if (request.starts_with("GET /500 ")) {
      reply.bytes = loopback::Answer("500 Internal Server Error", {}, "<html>error</html>");
    } else if (request.starts_with("GET /302 ")) {
      reply.bytes = loopback::Answer("302 Found", {});
    } else if (request.starts_with("GET /ftp ")) {
      reply.bytes = loopback::Answer("302 Found", {"Location: ftp://host/q.zip"});
    } else if (request.starts_with("GET /drop ")) {
      reply.sendOnly = 0;
    } else {
      reply.silent = true;
    }
    return reply;
  });
  winhttp::testing::SetTotalTimeLimit(std::chrono::milliseconds(1500));
  FakeEngineStep refused;
  refused.state = xldl::kStateFailed;
  refused.failCode = xldl::kFailBadAddress;
  engine_->Script(refused);

  const std::string notReceived = " 下载失败：未收到更新列表，请检查网络后重启更新程序";
  auto linkTo = [&](const char* path) { return "QRTZ:" + link.Url(path) + "#QRTZ"; };
  struct Case {
    const char* name;
    std::optional<std::string> list;  // none: no server answers for the list
    int listStatus;
    std::string status;
  };
  const Case cases[] = {
      {"no list server", std::nullopt, 200, notReceived},
      {"an error page for the list", "<html><h1>404 Not Found</h1></html>", 404, notReceived},
      {"a list without links", "\x01garbage\x02", 200, notReceived},
      {"a link missing from the list", "VMKA:" + link.Url("/500") + "#VMKA", 200,
       " 下载失败：无法获取补丁地址（701 解析URL地址失败!）"},
      {"500 without Location", linkTo("/500"), 200, " 下载失败：无法获取补丁地址（服务器返回500）"},
      {"302 without Location", linkTo("/302"), 200, " 下载失败：无法获取补丁地址（服务器返回302）"},
      {"the connection dropped", linkTo("/drop"), 200,
       " 下载失败：无法获取补丁地址（712 服务器未响应!）"},
      {"no answer", linkTo("/silent"), 200, " 下载失败：无法获取补丁地址（712 服务器未响应!）"},
      {"a bad Location", linkTo("/ftp"), 200, " 下载失败：下载地址无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list_ = c.list.value_or("");
    listStatus_ = c.listStatus;
    SetTestUpdateServer(c.list ? server_.Address()
                               : "https://127.0.0.1:" + std::to_string(ClosedPort()));
    WindowView failed;
    Start([&] {
      frame::testing::MovePointerOnto(kMainWindow, kCategoryBox);
      frame::SetProperty(kMainWindow, kCategoryBox, frame::Property::BoxText, "【QRTZ】星砂纹章");
      frame::testing::PressLeftButton(kMainWindow, kStartButton);
      url_ = TaskParams->Url();
      Tick();
      failed = View();
    });
    EXPECT_EQ(url_, c.name == std::string("a bad Location") ? "http/host/q.zip" : "http");
    EXPECT_EQ(AnsiToUtf8(failed.status), AnsiToUtf8(c.status));
    EXPECT_EQ(failed.title, "下载失败");
    EXPECT_FALSE(failed.startDisabled);
    frame::testing::ResetRuntime();
  }
  winhttp::testing::SetTotalTimeLimit(std::chrono::seconds(60));
}

// A list that broke off at start-up keeps the part received: a category in that part is
// downloaded, and one that is not says that the list did not come whole, not that its address
// could not be read.
TEST_F(PatchRequestTest, ACategoryMissingFromAListCutShortAsksForARestart) {
  location_ = server_.Address() + "/files/q.zip";
  for (const char* label : kCategoryLabels) {
    const text::Text tag = text::TextBetween(label, "【", "】");
    list_ += tag + ":" + server_.Address() + "/link/q#" + tag + "\r\n";
    if (!listBreaksAfter_) listBreaksAfter_ = list_.size();
  }
  FakeEngineStep refused;
  refused.state = xldl::kStateFailed;
  refused.failCode = xldl::kFailBadAddress;
  engine_->Script(refused);
  for (const char* label : kCategoryLabels) {
    SCOPED_TRACE(AnsiToUtf8(label));
    const auto before = RequestedPaths().size();
    WindowView failed;
    Start([&] {
      frame::testing::MovePointerOnto(kMainWindow, kCategoryBox);
      frame::SetProperty(kMainWindow, kCategoryBox, frame::Property::BoxText, label);
      frame::testing::PressLeftButton(kMainWindow, kStartButton);
      url_ = TaskParams->Url();
      Tick();
      failed = View();
    });
    if (label == kCategoryLabels[0]) {
      EXPECT_EQ(url_, *location_);
      EXPECT_EQ(RequestedPaths().size() - before, 1u);
    } else {
      EXPECT_EQ(url_, "http");
      EXPECT_EQ(AnsiToUtf8(failed.status),
                AnsiToUtf8(" 下载失败：未收到完整的更新列表，请检查网络后重启更新程序"));
      EXPECT_FALSE(failed.startDisabled);
    }
    frame::testing::ResetRuntime();
  }
}

}  // namespace
