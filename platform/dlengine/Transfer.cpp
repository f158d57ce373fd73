#include "platform/dlengine/Transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/Durability.h"
#include "platform/base/HandleOwners.h"
#include "platform/curl/Curl.h"
#include "platform/dlengine/HttpExchange.h"
#include "platform/dlengine/PrivateFile.h"
#include "platform/dlengine/ResumeInfo.h"
#include "platform/dlengine/XlDownload.h"

namespace xldl {

TransferTiming TransferTiming::WithSecondAs(std::chrono::milliseconds unit) {
  TransferTiming timing;
  timing.stallAfter = timing.stallAfter / 1000 * unit.count();
  timing.firstPause = timing.firstPause / 1000 * unit.count();
  return timing;
}

TransferTiming TimingForNewTasks() {
#ifndef UPDATER_TESTING
  return {};
#else
  const char* unit = secure_getenv("XLDL_TIME_UNIT_MS");
  if (unit == nullptr) return {};
  int ms = 0;
  std::string_view text(unit);
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (ec != std::errc() || ptr != text.data() + text.size() || ms < 1 || ms > 1000) return {};
  return TransferTiming::WithSecondAs(std::chrono::milliseconds(ms));
#endif
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kReceiveBufferBytes = 256 * 1024;
// Written data are handed to the disk in steps of this size while the body comes in, so that the
// flush at the end waits for the last step only.
constexpr std::int64_t kWriteBackStep = 8 * 1024 * 1024;
constexpr auto kLongestWait = std::chrono::milliseconds(250);

std::int32_t WriteFailure(int error) {
  return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? kFailDiskFull : kFailCannotWrite;
}

// Waits for the transfer's sockets for up to `length`, and never longer than kLongestWait so
// that a stop is seen soon. Rounded up, so a wait never ends just before its deadline.
void WaitAtMost(CURLM* multi, Clock::duration length) {
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::min<Clock::duration>(kLongestWait, length));
  curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()) + 1, nullptr);
}

bool IsStrongEtag(const std::string& etag) { return !etag.empty() && etag.rfind("W/", 0) != 0; }

// A part of a file can be asked for only when the server can tell us whether it is still the
// same file: by a strong ETag or a Last-Modified date, and the same total size.
bool CanResumeFrom(const ResumeInfo& info) {
  return info.totalSize > 0 && (IsStrongEtag(info.etag) || !info.lastModified.empty());
}

// The version an answer describes differs from the one the partial file holds. Only the
// validators the partial file was saved with are compared; a strong ETag decides alone.
bool IsOtherVersion(const ResumeInfo& known, const Answer& answer, std::int64_t total) {
  if (total != known.totalSize) return true;
  if (IsStrongEtag(known.etag)) return answer.etag != known.etag;
  return answer.lastModified != known.lastModified;
}

class Download {
 public:
  Download(const TaskRequest& request, PartialFileHold& hold, const std::string& tempPath,
           const std::string& infoPath, const TransferTiming& timing, TaskProgress& progress,
           StopSignal& stop)
      : request_(request),
        hold_(hold),
        tempPath_(tempPath),
        infoPath_(infoPath),
        timing_(timing),
        progress_(progress),
        stop_(stop) {}
  TransferOutcome Run();

 private:
  enum class Ending { Complete, Restart, Failed, Stopped };

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

  bool HeadComplete();
  bool AcceptWholeBody();
  bool AcceptPartialBody();
  bool NoteOtherVersion();
  bool SetUpCurl();
  Ending Attempt();
  Ending Fail(std::int32_t code) {
    failCode_ = code;
    return Ending::Failed;
  }
  bool Pause(std::chrono::milliseconds length);
  void ConfigureHop(const std::string& url, curl_slist*& headers);
  CURLcode Perform(bool& stopped);
  bool Resumable() const { return request_.resume && known_ && CanResumeFrom(*known_); }
  TransferOutcome Failed(std::int32_t code);

  const TaskRequest& request_;
  PartialFileHold& hold_;
  const std::string& tempPath_;
  const std::string& infoPath_;
  const TransferTiming& timing_;
  TaskProgress& progress_;
  StopSignal& stop_;

  curl::Easy easy_;
  curl::Multi multi_;
  OwnedFd file_;
  std::optional<ResumeInfo> known_;  // the version the bytes in the file belong to
  std::int64_t resumeFrom_ = 0;      // the first byte asked for; 0 for the whole body
  std::int64_t position_ = 0;        // bytes of the current version in the file
  std::int64_t writtenBackTo_ = 0;   // where the next step of write-back begins
  curl::ResponseHead head_;
  Answer answer_;  // the fields of head_ once it is final
  Clock::time_point lastByte_;
  bool bodyAccepted_ = false;
  bool restartWanted_ = false;
  bool versionChanged_ = false;  // the file changed on the server once during this task
  bool answered_ = false;        // a head was read whole: the transfer has begun
  std::int32_t failCode_ = 0;
  char curlError_[CURL_ERROR_SIZE] = {};
};

std::size_t Download::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* download = static_cast<Download*>(self);
  std::size_t length = size * count;
  download->lastByte_ = Clock::now();
  switch (download->head_.Feed(std::string_view(data, length))) {
    case curl::ResponseHead::Line::Part:
    case curl::ResponseHead::Line::Interim:
    case curl::ResponseHead::Line::Trailer:
      return length;
    case curl::ResponseHead::Line::TooLong:
      download->failCode_ = kFailBadResponse;
      return 0;
    case curl::ResponseHead::Line::Final:
      break;
  }
  download->answered_ = true;
  download->answer_ = ReadAnswer(download->head_);
  return download->HeadComplete() ? length : 0;
}

std::size_t Download::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* download = static_cast<Download*>(self);
  std::size_t length = size * count;
  download->lastByte_ = Clock::now();
  if (!download->bodyAccepted_) return length;  // the body of a redirect
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(download->file_.Get(), data + done, length - done,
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
  if (download->position_ - download->writtenBackTo_ >= kWriteBackStep) {
    StartWriteBack(download->file_.Get(), download->writtenBackTo_,
                   download->position_ - download->writtenBackTo_);
    download->writtenBackTo_ = download->position_;
  }
  download->progress_.fromOrigin += static_cast<std::int64_t>(length);
  return length;
}

bool Download::HeadComplete() {
  long status = answer_.status;
  if (curl::IsRedirectStatus(status)) return true;
  if (answer_.badContentLength) {
    failCode_ = kFailBadResponse;
    return false;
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

// A second change of the file during one task fails it: a file that keeps changing cannot be
// had whole.
bool Download::NoteOtherVersion() {
  if (versionChanged_) {
    failCode_ = kFailBadResponse;
    return false;
  }
  versionChanged_ = true;
  return true;
}

bool Download::AcceptWholeBody() {
  progress_.originResponded = true;
  std::int64_t total = answer_.contentLength.value_or(0);
  if (resumeFrom_ > 0 && known_ && IsOtherVersion(*known_, answer_, total) && !NoteOtherVersion()) {
    return false;
  }
  // Truncating an empty file is skipped: on some file systems a truncation to zero makes the
  // later close wait for the data to reach the disk.
  struct stat current {};
  if (fstat(file_.Get(), &current) != 0 ||
      (current.st_size != 0 && ftruncate(file_.Get(), 0) != 0)) {
    failCode_ = WriteFailure(errno);
    return false;
  }
  position_ = 0;
  writtenBackTo_ = 0;
  progress_.present = 0;
  progress_.totalSize = total;
  known_ = ResumeInfo{request_.url, answer_.etag, answer_.lastModified, total};
  // Without the information the download still works; only a later resume is lost.
  if (request_.resume && (!CanResumeFrom(*known_) || !WriteResumeInfo(infoPath_, *known_))) {
    unlink(infoPath_.c_str());
  }
  bodyAccepted_ = true;
  return true;
}

bool Download::AcceptPartialBody() {
  progress_.originResponded = true;
  auto range = ParseContentRange(answer_.contentRange);
  if (resumeFrom_ == 0 || !known_ || !range || range->first != resumeFrom_) {
    // A part we did not ask for, or one we cannot place: start over with the whole body.
    restartWanted_ = resumeFrom_ > 0;
    if (!restartWanted_) failCode_ = kFailBadResponse;
    return false;
  }
  if (IsOtherVersion(*known_, answer_, range->total)) {
    restartWanted_ = NoteOtherVersion();
    return false;
  }
  position_ = resumeFrom_;
  writtenBackTo_ = resumeFrom_;
  progress_.totalSize = range->total;
  bodyAccepted_ = true;
  return true;
}

void Download::ConfigureHop(const std::string& url, curl_slist*& headers) {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  std::string range = resumeFrom_ > 0 ? std::to_string(resumeFrom_) + "-" : std::string();
  curl_easy_setopt(easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  if (resumeFrom_ > 0) {
    // If-Range takes a strong validator only; a weak ETag never lets a part through.
    const std::string& validator = IsStrongEtag(known_->etag) ? known_->etag : known_->lastModified;
    headers = curl_slist_append(headers, ("If-Range: " + validator).c_str());
  }
  // Cookies belong to the address's own origin and do not follow a redirect elsewhere.
  bool sameOrigin = curl::SameOrigin(url, request_.url);
  curl_easy_setopt(easy, CURLOPT_COOKIE,
                   sameOrigin && !request_.cookies.empty() ? request_.cookies.c_str() : nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
}

CURLcode Download::Perform(bool& stopped) {
  CURL* easy = easy_.get();
  CURLM* multi = multi_.get();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  lastByte_ = Clock::now();
  bool stalled = false;
  int running = 1;
  while (running != 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    progress_.speed.Sample(progress_.fromOrigin);
    if (running == 0 || stop_.Raised()) break;
    auto silent = Clock::now() - lastByte_;
    if (silent >= timing_.stallAfter) {
      stalled = true;
      break;
    }
    WaitAtMost(multi, timing_.stallAfter - silent);
  }
  stopped = running != 0 && stop_.Raised();
  CURLcode result = stalled        ? CURLE_OPERATION_TIMEDOUT
                    : running != 0 ? CURLE_ABORTED_BY_CALLBACK
                                   : CURLE_OK;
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
    head_ = curl::ResponseHead();
    answer_ = Answer();
    bodyAccepted_ = false;
    restartWanted_ = false;
    failCode_ = 0;
    curl_slist* rawHeaders = nullptr;
    ConfigureHop(url, rawHeaders);
    curl::List headers(rawHeaders);
    bool stopped = false;
    curlError_[0] = '\0';
    CURLcode result = Perform(stopped);
    if (stopped) return Ending::Stopped;
    if (restartWanted_) return Ending::Restart;
    if (failCode_ != 0) return Ending::Failed;
    // A head beyond libcurl's own limits is as unusable as one beyond ours.
    if (curl::EndedAtHeadLimit(result, curlError_, !head_.Complete())) {
      return Fail(kFailBadResponse);
    }
    if (result != CURLE_OK) return Fail(FailCodeOf(curl::Classify(result)));

    // A redirect that names no address is the server's answer; one we may not follow fails.
    curl::Redirect next = curl::RedirectOf(url, head_);
    switch (next.kind) {
      case curl::Redirect::Kind::None:
        break;
      case curl::Redirect::Kind::NoLocation:
        return Fail(kFailHttpStatusBase + static_cast<std::int32_t>(head_.Status()));
      case curl::Redirect::Kind::Refused:
        return Fail(kFailRedirectRefused);
      case curl::Redirect::Kind::Follow:
        if (hop + 1 > curl::kMaxRedirects) return Fail(kFailRedirectRefused);
        url = std::move(next.url);
        continue;
    }
    if (!bodyAccepted_) return Fail(kFailBadResponse);
    std::int64_t total = progress_.totalSize;
    if (total > 0 && position_ != total) return Fail(kFailConnectionLost);
    return Ending::Complete;
  }
}

// Waits, showing no speed, unless asked to stop; false when stopped.
bool Download::Pause(std::chrono::milliseconds length) {
  auto end = Clock::now() + length;
  while (!stop_.Raised()) {
    auto left = end - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    progress_.speed.Sample(progress_.fromOrigin);
    WaitAtMost(multi_.get(), left);
  }
  return false;
}

bool Download::SetUpCurl() {
  easy_.reset(curl_easy_init());
  multi_.reset(curl_multi_init());
  if (!easy_ || !multi_) return false;
  CURL* easy = easy_.get();
  // A proxy's answer to CONNECT is no answer of the server: Prepare keeps it from the head.
  curl::Prepare(easy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Download::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Download::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError_);
  if (!request_.referer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, request_.referer.c_str());
  return true;
}

TransferOutcome Download::Failed(std::int32_t code) {
  // A partial file that no later task can resume would only hold the disk; on a full disk
  // even a resumable one goes, so the failure does not leave the disk full.
  if (code == kFailDiskFull || !Resumable() || position_ == 0) {
    RemovePrivateFile(tempPath_, file_.Get());
    unlink(infoPath_.c_str());
  }
  return {code, false};
}

TransferOutcome Download::Run() {
  if (const int held = hold_.Take(tempPath_); held != 0) {
    return {held == -EBUSY ? kFailTargetBusy : WriteFailure(-held), false};
  }
  // A second descriptor, closed at the end, so that the hold lasts until the file is named.
  file_.Reset(fcntl(hold_.File(), F_DUPFD_CLOEXEC, 0));
  if (!file_.Valid()) return {kFailNoResources, false};
  // Without resuming the body starts from nothing: the first answer cuts the file.
  if (!request_.resume) unlink(infoPath_.c_str());
  progress_.fileCreated = true;

  struct stat partial {};
  fstat(file_.Get(), &partial);
  known_ = request_.resume ? ReadResumeInfo(infoPath_) : std::nullopt;
  if (Resumable() && known_->url == request_.url && partial.st_size > 0 &&
      partial.st_size <= known_->totalSize) {
    resumeFrom_ = partial.st_size;
    position_ = resumeFrom_;
    progress_.present = resumeFrom_;
    progress_.totalSize = known_->totalSize;
  } else {
    known_.reset();
  }

  if (!SetUpCurl()) return Failed(kFailNoResources);
  stop_.Attach(multi_.get());
  Ending ending = Attempt();
  auto pause = timing_.firstPause;
  for (int retries = timing_.retries;;) {
    if (ending == Ending::Restart) {
      // The part asked for cannot be had: the whole body, at once and without counting a retry.
      resumeFrom_ = 0;
      known_.reset();
      progress_.present = 0;
      ending = Attempt();
      if (ending == Ending::Restart) ending = Fail(kFailBadResponse);
      continue;
    }
    if (ending != Ending::Failed || !IsRetryable(failCode_, answered_) || retries == 0) break;
    --retries;
    if (!Pause(pause)) {
      ending = Ending::Stopped;
      break;
    }
    pause *= 2;
    resumeFrom_ = Resumable() ? position_ : 0;
    ending = Attempt();
  }
  stop_.Detach();

  if (ending == Ending::Stopped) return {0, true};
  if (ending == Ending::Failed) return Failed(failCode_);
  // The file is complete only once its data are on the disk: the task names it final next, and
  // a name that reaches the disk before the data leaves an empty file after a power cut. A
  // late write error (a full disk on some systems) shows only here.
  int error = FlushFileData(file_.Get()) ? 0 : errno;
  if (close(file_.Release()) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(tempPath_.c_str());
    unlink(infoPath_.c_str());
    return {WriteFailure(error), false};
  }
  if (progress_.totalSize == 0) progress_.totalSize = position_;
  return {0, false};
}

}  // namespace

TransferOutcome RunTransfer(const TaskRequest& request, PartialFileHold& hold,
                            const std::string& tempPath, const std::string& infoPath,
                            const TransferTiming& timing, TaskProgress& progress,
                            StopSignal& stop) {
  Download download(request, hold, tempPath, infoPath, timing, progress, stop);
  return download.Run();
}

}  // namespace xldl
