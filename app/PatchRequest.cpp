#include "app/PatchRequest.h"

#include "app/DownloadStart.h"
#include "app/MainWindowIds.h"
#include "app/UpdateList.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Properties.h"
#include "platform/text/Text.h"
#include "platform/text/TextBetween.h"
#include "web/HttpRequest.h"

namespace {

// The archive is unpacked into the program's folder, so an HTTPS answer is fetched as it
// stands, with its certificate checked; only other answers get the scheme rewrite.
frame::Text PatchAddress(const frame::Text& location) {
  if (frame::FindText(location, "https://", 1, true) == 1) return location;
  return frame::ReplaceRange(location, 1, 5, "http");
}

// The link request lets the window handle its messages while it waits, so a second press
// (a double click) arrives inside the first. It does nothing: one request and one download at
// a time. During the download itself the disabled start button takes no press.
bool g_requestUnderWay = false;

class RequestUnderWay {
 public:
  RequestUnderWay() { g_requestUnderWay = true; }
  ~RequestUnderWay() { g_requestUnderWay = false; }
  RequestUnderWay(const RequestUnderWay&) = delete;
  RequestUnderWay& operator=(const RequestUnderWay&) = delete;
};

}  // namespace

void OnStartButtonPressed(std::int32_t, std::int32_t) {
  if (g_requestUnderWay) return;
  const RequestUnderWay underWay;
  const frame::Text boxText =
      frame::TextProperty(kMainWindow, kCategoryBox, frame::Property::BoxText);
  const frame::Text tag = TextBetween(boxText, "【", "】");
  if (tag.empty()) {
    frame::MessageBox("请先选择需要下载的补丁！", frame::kButtonsOk, "提示");
    return;
  }
  const frame::Text link = TextBetween(UpdateListText, tag + ":", "#" + tag);
  frame::Text location;
  web::HttpRequest(link, /*methodIndex=*/0, /*sendText=*/nullptr, /*sendCookies=*/nullptr,
                   /*receivedCookies=*/nullptr, /*extraHeaders=*/nullptr,
                   /*responseHeaders=*/nullptr, /*forbidRedirects=*/true, /*serverUser=*/nullptr,
                   /*serverPassword=*/nullptr, /*proxy=*/nullptr, /*proxyUser=*/nullptr,
                   /*proxyPassword=*/nullptr, /*timeoutSeconds=*/0, &location);
  StartDownload(PatchAddress(location), "update.zip");
}
