#pragma once
// Every task the library has created, by id. Tasks are never removed while the library is
// loaded; unloading stops the running ones and waits for their threads, so no thread is left
// in unloaded code.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/dlengine/Task.h"

namespace xldl {

class TaskTable {
 public:
  TaskTable();
  ~TaskTable();
  TaskTable(const TaskTable&) = delete;
  TaskTable& operator=(const TaskTable&) = delete;

  std::int32_t Create(const void* taskParams);
  // Nothing when the id is unknown.
  Task* Find(std::int32_t id);

 private:
  bool ClaimPath(const std::string& path, bool claim);

  std::mutex mutex_;
  std::map<std::int32_t, std::unique_ptr<Task>> tasks_;
  std::int32_t nextId_ = 1;
  std::mutex pathMutex_;
  std::set<std::string> claimedPaths_;
};

TaskTable& Tasks();

}  // namespace xldl
