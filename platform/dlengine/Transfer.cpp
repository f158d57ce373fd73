#include "platform/dlengine/Transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/curl/Curl.h"
#include "platform/dlengine/ResumeInfo.h"
#include "platform/dlengine/XlDownload.h"

namespace xldl {
namespace {

constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxHeaderValue = 1024;
constexpr long kReceiveBufferBytes = 256 * 1024;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports a late write error (a full disk on some file systems).
  int CloseReportingErrno() {
    int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::int32_t WriteFailure(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? kFailDiskFull : kFailCannotWrite;
}

std::int32_t CurlFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return kFailCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kFailTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return kFailTls;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kFailRedirectRefused;
    case CURLE_URL_MALFORMAT:
      return kFailBadAddress;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
      return kFailBadResponse;
    case CURLE_OUT_OF_MEMORY:
      return kFailNoResources;
    default:
      return kFailConnectionLost;
  }
}

std::string Lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<std::int64_t> ParseNumber(std::string_view text) {
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = 0;
};

// "bytes first-last/total"; a total of "*" is not usable for resuming.
std::optional<ContentRange> ParseContentRange(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  std::size_t dash = value.find('-');
  std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  auto first = ParseNumber(Trimmed(value.substr(0, dash)));
  auto last = ParseNumber(Trimmed(value.substr(dash + 1, slash - dash - 1)));
  auto total = ParseNumber(Trimmed(value.substr(slash + 1)));
  if (!first || !last || !total || *last < *first || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

// The part of an address that decides where cookies may go: scheme, host and port.
std::string OriginOf(const std::string& url) {
  curl::Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* raw = nullptr;
    curl_url_get(parsed.get(), part, &raw, CURLU_DEFAULT_PORT);
    curl::Chars text(raw);
    origin += (text ? Lowercase(text.get()) : std::string()) + "|";
  }
  return origin;
}

class Download {
 public:
  Download(const TaskRequest& request, const std::string& tempPath, const std::string& infoPath,
           TaskProgress& progress, StopSignal& stop)
      : request_(request),
        tempPath_(tempPath),
        infoPath_(infoPath),
        progress_(progress),
        stop_(stop),
        requestOrigin_(OriginOf(request.url)) {}

  TransferOutcome Run();

 private:
  enum class Ending { Complete, Restart, Failed, Stopped };
  struct Head {
    long status = 0;
    std::optional<std::int64_t> contentLength;
    std::string contentRange;
    std::string etag;
    std::string lastModified;
    bool complete = false;  // its blank line has come; later lines are trailers
  };

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

  bool HeaderLine(std::string_view line);
  bool HeadComplete();
  bool AcceptWholeBody();
  bool AcceptPartialBody();
  Ending Attempt();
  Ending Fail(std::int32_t code) {
    failCode_ = code;
    return Ending::Failed;
  }
  void ConfigureHop(const std::string& url, curl_slist*& headers);
  CURLcode Perform(bool& stopped);

  const TaskRequest& request_;
  const std::string& tempPath_;
  const std::string& infoPath_;
  TaskProgress& progress_;
  StopSignal& stop_;
  std::string requestOrigin_;

  curl::Easy easy_;
  curl::Multi multi_;
  std::unique_ptr<FileDescriptor> file_;
  std::optional<ResumeInfo> known_;  // what the partial file on disk belongs to
  std::int64_t resumeFrom_ = 0;
  std::int64_t position_ = 0;
  Head head_;
  bool bodyAccepted_ = false;
  bool restartWanted_ = false;
  std::int32_t failCode_ = 0;
};

std::size_t Download::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* download = static_cast<Download*>(self);
  std::size_t length = size * count;
  return download->HeaderLine(std::string_view(data, length)) ? length : 0;
}

std::size_t Download::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* download = static_cast<Download*>(self);
  std::size_t length = size * count;
  if (!download->bodyAccepted_) return length;  // the body of a redirect or of an interim answer
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(download->file_->get(), data + done, length - done,
                       download->position_ + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      download->failCode_ = WriteFailure(n < 0 ? errno : ENOSPC);
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  download->position_ += static_cast<std::int64_t>(length);
  download->progress_.present = download->position_;
  download->progress_.fromOrigin += static_cast<std::int64_t>(length);
  return length;
}

bool Download::HeaderLine(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    head_ = Head{};
    std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      auto status = ParseNumber(Trimmed(line.substr(space + 1, 3)));
      head_.status = status ? static_cast<long>(*status) : 0;
    }
    return true;
  }
  // Trailers after a chunked body come through here too; they settle nothing.
  if (head_.complete) return true;
  if (Trimmed(line).empty()) {
    head_.complete = true;
    return HeadComplete();
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  std::string name = Lowercase(Trimmed(line.substr(0, colon)));
  std::string_view value = Trimmed(line.substr(colon + 1));
  // An over-long validator is treated as absent rather than compared in part.
  if (value.size() > kMaxHeaderValue) return true;
  if (name == "content-length") head_.contentLength = ParseNumber(value);
  if (name == "content-range") head_.contentRange = value;
  if (name == "etag") head_.etag = value;
  if (name == "last-modified") head_.lastModified = value;
  return true;
}

bool Download::HeadComplete() {
  long status = head_.status;
  if (status >= 100 && status < 200) return true;
  if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
    return true;
  }
  if (status == 200) return AcceptWholeBody();
  if (status == 206) return AcceptPartialBody();
  if (status == 416 && resumeFrom_ > 0) {
    restartWanted_ = true;
    return false;
  }
  failCode_ = status >= 100 && status <= 999
                  ? kFailHttpStatusBase + static_cast<std::int32_t>(status)
                  : kFailBadResponse;
  return false;
}

bool Download::AcceptWholeBody() {
  progress_.originResponded = true;
  // Truncating an empty file is skipped: on some file systems a truncation to zero makes the
  // later close wait for the data to reach the disk.
  struct stat current {};
  if (fstat(file_->get(), &current) != 0 ||
      (current.st_size != 0 && ftruncate(file_->get(), 0) != 0)) {
    failCode_ = WriteFailure(errno);
    return false;
  }
  position_ = 0;
  progress_.present = 0;
  progress_.totalSize = head_.contentLength.value_or(0);
  ResumeInfo info{request_.url, head_.etag, head_.lastModified, head_.contentLength.value_or(0)};
  // Without the information the download still works; only a later resume is lost.
  if (request_.resume && !WriteResumeInfo(infoPath_, info)) unlink(infoPath_.c_str());
  bodyAccepted_ = true;
  return true;
}

bool Download::AcceptPartialBody() {
  progress_.originResponded = true;
  auto range = ParseContentRange(head_.contentRange);
  if (resumeFrom_ == 0 || !known_ || !range) {
    // A part we did not ask for, or one we cannot place: start over with the whole body.
    restartWanted_ = resumeFrom_ > 0;
    if (!restartWanted_) failCode_ = kFailBadResponse;
    return false;
  }
  bool sameFile = range->first == resumeFrom_ && range->total == known_->totalSize &&
                  (head_.etag.empty() || known_->etag.empty() || head_.etag == known_->etag) &&
                  (head_.lastModified.empty() || known_->lastModified.empty() ||
                   head_.lastModified == known_->lastModified);
  if (!sameFile) {
    restartWanted_ = true;
    return false;
  }
  position_ = resumeFrom_;
  progress_.totalSize = range->total;
  bodyAccepted_ = true;
  return true;
}

void Download::ConfigureHop(const std::string& url, curl_slist*& headers) {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  std::string range = resumeFrom_ > 0 ? std::to_string(resumeFrom_) + "-" : std::string();
  curl_easy_setopt(easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  if (resumeFrom_ > 0 && known_) {
    // If-Range needs a strong validator; a weak ETag is checked on the answer instead.
    std::string validator = !known_->etag.empty() && known_->etag.rfind("W/", 0) != 0
                                ? known_->etag
                                : known_->lastModified;
    if (!validator.empty())
      headers = curl_slist_append(headers, ("If-Range: " + validator).c_str());
  }
  // Cookies belong to the address's own origin and do not follow a redirect elsewhere.
  bool sameOrigin = OriginOf(url) == requestOrigin_;
  curl_easy_setopt(easy, CURLOPT_COOKIE,
                   sameOrigin && !request_.cookies.empty() ? request_.cookies.c_str() : nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
}

CURLcode Download::Perform(bool& stopped) {
  CURL* easy = easy_.get();
  CURLM* multi = multi_.get();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  int running = 1;
  while (running != 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    progress_.speed.Sample(progress_.fromOrigin);
    if (running == 0) break;
    if (stop_.Raised()) break;
    curl_multi_poll(multi, nullptr, 0, 250, nullptr);
    if (stop_.Raised()) break;
  }
  stopped = running != 0 && stop_.Raised();
  CURLcode result = running != 0 ? CURLE_ABORTED_BY_CALLBACK : CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

Download::Ending Download::Attempt() {
  std::string url = request_.url;
  for (long hop = 0;; ++hop) {
    head_ = Head{};
    bodyAccepted_ = false;
    restartWanted_ = false;
    failCode_ = 0;
    curl_slist* rawHeaders = nullptr;
    ConfigureHop(url, rawHeaders);
    curl::List headers(rawHeaders);
    bool stopped = false;
    CURLcode result = Perform(stopped);
    if (stopped) return Ending::Stopped;
    if (restartWanted_) return Ending::Restart;
    if (failCode_ != 0) return Ending::Failed;
    if (result != CURLE_OK) return Fail(CurlFailure(result));

    long status = head_.status;
    if (status >= 300 && status < 400) {
      char* location = nullptr;
      curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location);
      if (location == nullptr) return Fail(kFailHttpStatusBase + static_cast<std::int32_t>(status));
      std::string next = location;
      if (hop + 1 > kMaxRedirects || !RedirectAllowed(url, next)) return Fail(kFailRedirectRefused);
      url = next;
      continue;
    }
    if (!bodyAccepted_) return Fail(kFailBadResponse);
    std::int64_t total = progress_.totalSize;
    if (total > 0 && position_ != total) return Fail(kFailConnectionLost);
    return Ending::Complete;
  }
}

TransferOutcome Download::Run() {
  struct stat directory {};
  if (stat(request_.directory.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode)) {
    return {kFailNoDirectory, false};
  }
  if (!request_.resume) {
    unlink(tempPath_.c_str());
    unlink(infoPath_.c_str());
  }
  file_ = std::make_unique<FileDescriptor>(
      open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (file_->get() < 0) return {WriteFailure(errno), false};
  progress_.fileCreated = true;

  struct stat partial {};
  fstat(file_->get(), &partial);
  known_ = request_.resume ? ReadResumeInfo(infoPath_) : std::nullopt;
  if (known_ && known_->url == request_.url && known_->totalSize > 0 && partial.st_size > 0 &&
      partial.st_size <= known_->totalSize) {
    resumeFrom_ = partial.st_size;
    progress_.present = resumeFrom_;
    progress_.totalSize = known_->totalSize;
  } else {
    known_.reset();
  }

  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  if (!easy_ || !multi_) return {kFailNoResources, false};
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl::VerifyPeers(easy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // A proxy's answer to CONNECT is no answer of the server: it must not settle the body.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Download::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Download::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (!request_.referer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, request_.referer.c_str());
  stop_.Attach(multi_.get());

  Ending ending = Attempt();
  if (ending == Ending::Restart) {
    resumeFrom_ = 0;
    known_.reset();
    progress_.present = 0;
    ending = Attempt();
    if (ending == Ending::Restart) ending = Fail(kFailBadResponse);
  }
  stop_.Detach();

  if (ending == Ending::Stopped) return {0, true};
  if (ending == Ending::Failed) return {failCode_, false};
  if (int error = file_->CloseReportingErrno(); error != 0) return {WriteFailure(error), false};
  if (progress_.totalSize == 0) progress_.totalSize = position_;
  return {0, false};
}

}  // namespace

TransferOutcome RunTransfer(const TaskRequest& request, const std::string& tempPath,
                            const std::string& infoPath, TaskProgress& progress, StopSignal& stop) {
  Download download(request, tempPath, infoPath, progress, stop);
  return download.Run();
}

}  // namespace xldl
