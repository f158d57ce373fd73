#include "app/PatchRequest.h"

#include "app/DownloadStart.h"
#include "app/MainWindow.h"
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
text::Text PatchAddress(const text::Text& location) {
  if (text::FindText(location, "https://", 1, true) == 1) return location;
  return text::ReplaceRange(location, 1, 5, "http");
}

// The category's tag, between "【" and "】" of its title.
text::Text CategoryTag(const text::Text& title) { return text::TextBetween(title, "【", "】"); }

// The category's link in the update list: after the tag and a colon, up to "#" and the tag.
text::Text CategoryLink(const text::Text& list, const text::Text& tag) {
  return text::TextBetween(list, tag + ":", "#" + tag);
}

// The list holds a link for one category at least; anything else (nothing, an error page, the
// wrong file) means that start-up did not receive it.
bool HoldsAnyLink(const text::Text& list) {
  for (const char* label : kCategoryLabels) {
    if (!CategoryLink(list, CategoryTag(label)).empty()) return true;
  }
  return false;
}

// Why the link's request gave no Location, in the user's words: the list is read only at
// start-up, so without it, or without the part that holds the category, the user has to start
// the updater again; otherwise the request routine's own failure text, or the status of the
// answer that came without a Location.
text::Text AddressProblem(const text::Text& link, const text::Text& location,
                          const text::Text& status, const text::Text& responseHeaders) {
  if (!location.empty()) return {};
  if (!HoldsAnyLink(UpdateListText)) return "未收到更新列表，请检查网络后重启更新程序";
  if (link.empty() && !UpdateListWhole) return "未收到完整的更新列表，请检查网络后重启更新程序";
  if (responseHeaders.empty()) return "无法获取补丁地址（" + status + "）";
  // The head's first line is the protocol, a blank and the three digits of the status.
  const size_t blank = responseHeaders.find(' ');
  const text::Text code =
      blank == text::Text::npos ? text::Text() : responseHeaders.substr(blank + 1, 3);
  return "无法获取补丁地址（服务器返回" + code + "）";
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
  const text::Text boxText =
      frame::TextProperty(kMainWindow, kCategoryBox, frame::Property::BoxText);
  const text::Text tag = CategoryTag(boxText);
  if (tag.empty()) {
    frame::MessageBox("请先选择需要下载的补丁！", frame::kButtonsOk, "提示");
    return;
  }
  const text::Text link = CategoryLink(UpdateListText, tag);
  text::Text location, status, responseHeaders;
  web::HttpRequest(link, /*methodIndex=*/0, /*sendText=*/nullptr, /*sendCookies=*/nullptr,
                   /*receivedCookies=*/nullptr, /*extraHeaders=*/nullptr, &responseHeaders,
                   /*forbidRedirects=*/true, /*serverUser=*/nullptr, /*serverPassword=*/nullptr,
                   /*proxy=*/nullptr, /*proxyUser=*/nullptr, /*proxyPassword=*/nullptr,
                   /*timeoutSeconds=*/0, &location, &status);
  // Without a Location the address is "http", which the engine refuses as a bad address; the
  // failed display then says why there was none.
  StartDownload(PatchAddress(location), "update.zip",
                AddressProblem(link, location, status, responseHeaders));
}
