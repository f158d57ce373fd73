#include "platform/dlengine/Task.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/base/Durability.h"
#include "platform/dlengine/RecordLayout.h"
#include "platform/dlengine/TargetName.h"
#include "platform/dlengine/Transfer.h"
#include "platform/dlengine/Utf16.h"
#include "platform/dlengine/XlDownload.h"

namespace xldl {
namespace {

constexpr char kTempSuffix[] = ".xltd";
constexpr char kInfoSuffix[] = ".cfg";  // after the temporary name

}  // namespace

Task::Task(ReadResult read, PathClaim claim, TransferTiming timing)
    : request_(std::move(read.request)),
      claim_(std::move(claim)),
      timing_(timing),
      state_(read.failCode == 0 ? kStateStopped : kStateFailed),
      failCode_(read.failCode),
      storedName_(request_.fileName) {}

Task::~Task() {
  RequestStop();
  Join();
}

std::string Task::TargetDirectory() const {
  std::string directory = request_.directory;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

std::int32_t Task::Start() {
  std::lock_guard lock(threadMutex_);
  std::int32_t expected = kStateStopped;
  if (thread_.joinable() || !state_.compare_exchange_strong(expected, kStateStartPending)) {
    return state_ == kStateFailed ? 0 : 1;
  }
  runEnded_ = false;  // a run before this one was joined: thread_ was not joinable
  try {
    thread_ = std::thread([this] {
      Run();
      runEnded_ = true;
    });
  } catch (const std::system_error&) {
    Finish(kStateFailed, kFailNoResources);
    return 0;
  }
  return 1;
}

void Task::RequestStop() {
  std::int32_t state = state_;
  if (state == kStateStartPending || state == kStateDownloading) state_ = kStateStopPending;
  stop_.Raise();
}

void Task::Join() {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

void Task::ReapIfEnded() {
  std::lock_guard lock(threadMutex_);
  if (runEnded_ && thread_.joinable()) thread_.join();
}

void Task::Finish(std::int32_t state, std::int32_t failCode) {
  failCode_ = failCode;
  state_ = state;
}

void Task::Run() {
  try {
    std::string directory = TargetDirectory();
    struct stat place {};
    if (stat(directory.c_str(), &place) != 0 || !S_ISDIR(place.st_mode)) {
      Finish(kStateFailed, kFailNoDirectory);
      return;
    }
    // "D", "D/." and a link to D are one directory: the claim goes by its identity.
    std::string claim =
        std::to_string(place.st_dev) + ":" + std::to_string(place.st_ino) + "/" + request_.fileName;
    std::string temp = directory + "/" + TemporaryName(request_.fileName, kTempSuffix, kInfoSuffix);
    std::string info = temp + kInfoSuffix;
    if (!claim_(claim, true)) {
      Finish(kStateFailed, kFailTargetBusy);
      return;
    }
    if (auto planned = ChooseFinalName(directory, request_.fileName)) {
      std::lock_guard lock(nameMutex_);
      storedName_ = *planned;
    }
    std::int32_t pending = kStateStartPending;
    state_.compare_exchange_strong(pending, kStateDownloading);

    // Held by this task until it has named the file final, so no other process writes it; the
    // hold ends before the claim, so the next task of this process finds the file free.
    PartialFileHold hold;
    auto giveBack = [&] {
      hold.Release();
      claim_(claim, false);
    };
    TransferOutcome outcome = RunTransfer(request_, hold, temp, info, timing_, progress_, stop_);
    if (outcome.stopped) {
      giveBack();
      Finish(kStateStopped, 0);
      return;
    }
    if (outcome.failCode != 0) {
      giveBack();
      Finish(kStateFailed, outcome.failCode);
      return;
    }
    // The final name is settled only now: what occupies the names may have changed meanwhile.
    // The data are on the disk (RunTransfer); the new name follows them there before the task
    // reports complete, so that a power cut after that leaves the whole file under it.
    auto finalName = ChooseFinalName(directory, request_.fileName);
    const std::string finalPath = finalName ? directory + "/" + *finalName : std::string();
    if (!finalName || std::rename(temp.c_str(), finalPath.c_str()) != 0) {
      giveBack();
      Finish(kStateFailed, kFailCannotWrite);
      return;
    }
    unlink(info.c_str());
    if (!FlushFolderOf(finalPath)) {
      giveBack();
      Finish(kStateFailed, kFailCannotWrite);
      return;
    }
    {
      std::lock_guard lock(nameMutex_);
      storedName_ = *finalName;
    }
    giveBack();
    Finish(kStateComplete, 0);
  } catch (...) {
    Finish(kStateFailed, kFailNoResources);
  }
}

void Task::Fill(void* record) const {
  namespace f = layout::info;
  std::int32_t state = state_;
  std::int32_t failCode = failCode_;
  std::int64_t total = progress_.totalSize;
  std::int64_t present = progress_.present;
  std::int64_t fromOrigin = progress_.fromOrigin;
  float fraction = 0.0f;
  if (state == kStateComplete) {
    fraction = 1.0f;
  } else if (total > 0) {
    // Only completion shows exactly 1: a fraction that rounds up to it stays just below.
    fraction =
        std::fmin(static_cast<float>(static_cast<double>(present) / static_cast<double>(total)),
                  std::nextafter(1.0f, 0.0f));
  }
  std::int64_t speed = state == kStateDownloading ? progress_.speed.BytesPerSecond(fromOrigin) : 0;
  if (speed > INT32_MAX) speed = INT32_MAX;
  std::u16string name;
  {
    std::lock_guard lock(nameMutex_);
    name = Utf8ToUtf16(storedName_);
  }
  std::uint32_t fractionBits = 0;
  std::memcpy(&fractionBits, &fraction, sizeof fractionBits);
  bool transferring = state == kStateDownloading || state == kStateComplete;

  layout::PutLittleEndian(record, f::kState, static_cast<std::uint32_t>(state), 4);
  layout::PutLittleEndian(record, f::kFailCode, static_cast<std::uint32_t>(failCode), 4);
  layout::PutUtf16(record, f::kFileName, f::kFileNameSize, name);
  layout::PutLittleEndian(record, f::kTotalSize, static_cast<std::uint64_t>(total), 8);
  layout::PutLittleEndian(record, f::kDownloaded, static_cast<std::uint64_t>(present), 8);
  layout::PutLittleEndian(record, f::kProgress, fractionBits, 4);
  layout::PutLittleEndian(record, f::kSourceCount, 1, 4);
  layout::PutLittleEndian(record, f::kUsableSourceCount,
                          transferring && progress_.originResponded ? 1 : 0, 4);
  layout::PutLittleEndian(record, f::kP2PBytes, 0, 8);
  layout::PutLittleEndian(record, f::kOriginBytes, static_cast<std::uint64_t>(fromOrigin), 8);
  layout::PutLittleEndian(record, f::kMirrorBytes, 0, 8);
  layout::PutLittleEndian(record, f::kSpeed, static_cast<std::uint32_t>(speed), 4);
  layout::PutLittleEndian(record, f::kSpeedP2S, 0, 4);
  layout::PutLittleEndian(record, f::kSpeedP2P, 0, 4);
  layout::PutLittleEndian(record, f::kOriginUsable, progress_.originResponded ? 1 : 0, 1);
  layout::PutLittleEndian(record, f::kCreatingFile, progress_.fileCreated ? 1 : 0, 4);
}

}  // namespace xldl
