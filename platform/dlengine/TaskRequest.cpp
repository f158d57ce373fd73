/*
 * Turns a task-parameter record into a TaskRequest. The checks run in a fixed order (record,
 * address, file name, directory), and the first to fail sets failCode and ends the read. The file
 * name and resume switch are stored before any check. A referrer or cookie string holding a line
 * break is dropped without failing the request.
 */
#include "platform/dlengine/TaskRequest.h"

#include <memory>

#include "platform/curl/Curl.h"
#include "platform/dlengine/RecordLayout.h"
#include "platform/dlengine/Utf16.h"
#include "platform/dlengine/XlDownload.h"

namespace xldl {
namespace {

bool IsDownloadableAddress(const std::string& url) {
  curl::Url parsed(curl_url());
  if (!parsed || url.empty()) return false;
  // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so the http/https test below decides.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return false;
  }
  char* rawHost = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return false;
  curl::Chars host(rawHost);
  std::string scheme = curl::SchemeOf(url);
  return (scheme == "http" || scheme == "https") && host && *host != '\0';
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; the literal alone would end at it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

ReadResult ReadTaskRequest(const void* record) {
  namespace p = layout::params;
  ReadResult result;
  if (record == nullptr) {
    result.failCode = kFailNoRecord;
    return result;
  }
  // Each field whose conversion gives nothing counts as absent below.
  auto url = Utf16ToUtf8(layout::GetUtf16(record, p::kUrl, p::kUrlSize));
  auto referer = Utf16ToUtf8(layout::GetUtf16(record, p::kReferer, p::kRefererSize));
  auto cookies = Utf16ToUtf8(layout::GetUtf16(record, p::kCookies, p::kCookiesSize));
  auto name = Utf16ToUtf8(layout::GetUtf16(record, p::kFileName, p::kFileNameSize));
  auto directory = Utf16ToUtf8(layout::GetUtf16(record, p::kSavePath, p::kSavePathSize));
  result.request.resume = layout::GetUint32(record, p::kResume) != 0;
  if (name) result.request.fileName = *name;
  // Read as a redirect's Location is, so that an address gives one request however it came.
  const std::string address = url ? curl::ReadAddress(*url) : std::string();
  if (!IsDownloadableAddress(address)) {
    result.failCode = kFailBadAddress;
    return result;
  }
  result.request.url = address;
  // Headers carry no line breaks: a referrer or cookie holding one is dropped.
  if (referer && referer->find_first_of("\r\n") == std::string::npos) {
    result.request.referer = *referer;
  }
  if (cookies && cookies->find_first_of("\r\n") == std::string::npos) {
    result.request.cookies = *cookies;
  }
  if (!name || !IsSafeFileName(*name)) {
    result.failCode = kFailBadFileName;
    return result;
  }
  if (!directory || directory->empty()) {
    result.failCode = kFailNoDirectory;
    return result;
  }
  // The program writes its paths with "\" separators.
  for (char& c : *directory) {
    if (c == '\\') c = '/';
  }
  result.request.directory = *directory;
  return result;
}

}  // namespace xldl
