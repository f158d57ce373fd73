#pragma once
// One download task: its request, its state and figures, and the thread that transfers it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dlengine/StopSignal.h"
#include "platform/dlengine/TaskProgress.h"
#include "platform/dlengine/TaskRequest.h"
#include "platform/dlengine/Transfer.h"

namespace xldl {

class Task {
 public:
  // Claims a target file for this task (claim true) or gives it back; false when another task
  // holds it. The key names the file itself, not the text that led to it.
  using PathClaim = std::function<bool(const std::string& key, bool claim)>;

  Task(ReadResult read, PathClaim claim, TransferTiming timing);
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // 1 when the task now runs or is complete, 0 when it failed or cannot start.
  std::int32_t Start();
  // Asks the transfer to stop; the state becomes 6 until the thread has ended.
  void RequestStop();
  void Join();
  // Joins the thread of a transfer that has ended, so its stack goes back to the system.
  void ReapIfEnded();
  // Writes the task's figures into a task-information record.
  void Fill(void* record) const;

 private:
  void Run();
  void Finish(std::int32_t state, std::int32_t failCode);
  std::string TargetDirectory() const;

  TaskRequest request_;
  PathClaim claim_;
  TransferTiming timing_;
  std::atomic<std::int32_t> state_;
  std::atomic<std::int32_t> failCode_;
  TaskProgress progress_;
  StopSignal stop_;
  mutable std::mutex nameMutex_;
  std::string storedName_;  // the name the file is, or will be, stored under
  // The calls may come from several threads: one starts the task while another, creating a
  // task, joins the threads of those that have ended.
  std::mutex threadMutex_;
  std::thread thread_;
  std::atomic<bool> runEnded_{false};
};

}  // namespace xldl
