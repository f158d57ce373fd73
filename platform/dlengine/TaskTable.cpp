#include "platform/dlengine/TaskTable.h"

#include "platform/curl/Curl.h"

namespace xldl {

// libcurl's global state belongs to the process, which the program's own HTTP clients share;
// it is never cleaned up on unloading, as a cleanup is unsafe while another thread uses curl.
TaskTable::TaskTable() { curl::Start(); }

TaskTable::~TaskTable() {
  // Ask all to stop first, then wait, so the tasks wind down side by side.
  for (auto& [id, task] : tasks_) task->RequestStop();
  for (auto& [id, task] : tasks_) task->Join();
  tasks_.clear();
}

std::int32_t TaskTable::Create(const void* taskParams) {
  ReadResult read = ReadTaskRequest(taskParams);
  auto task = std::make_unique<Task>(
      std::move(read), [this](const std::string& key, bool claim) { return ClaimPath(key, claim); },
      TimingForNewTasks());
  std::lock_guard lock(mutex_);
  for (auto& [id, earlier] : tasks_) earlier->ReapIfEnded();
  std::int32_t id = nextId_++;
  tasks_.emplace(id, std::move(task));
  return id;
}

Task* TaskTable::Find(std::int32_t id) {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  return it == tasks_.end() ? nullptr : it->second.get();
}

bool TaskTable::ClaimPath(const std::string& path, bool claim) {
  std::lock_guard lock(pathMutex_);
  if (!claim) return claimedPaths_.erase(path) != 0;
  return claimedPaths_.insert(path).second;
}

TaskTable& Tasks() {
  // Destroyed when the library is unloaded (or the process ends), which stops every task.
  static TaskTable table;
  return table;
}

}  // namespace xldl
