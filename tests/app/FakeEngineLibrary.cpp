// The fake engine library's side: the four engine functions and the script entries.

#include <cstring>
#include <vector>

#include "FakeEngine.h"
#include "platform/dlengine/RecordLayout.h"
#include "platform/dlengine/XlDownload.h"

namespace {

// Steps in the order FakeEngineScript added them; g_next is the index of the step the next query
// reads.
std::vector<FakeEngineStep> g_steps;
std::size_t g_next = 0;
FakeEngineCounts g_counts;
// The last id XL_CreateTask made up itself, so after a reset the first task gets 1.
std::int32_t g_lastId = 0;
std::int32_t g_createAnswer = -1;  // -1: a new id for each task

}  // namespace

extern "C" {

// Restores every global to its start value, so a new fixture sees no steps, counts or fixed create
// answer.
__attribute__((visibility("default"))) void FakeEngineReset() {
  g_steps.clear();
  g_next = 0;
  g_counts = FakeEngineCounts();
  g_lastId = 0;
  g_createAnswer = -1;
}

__attribute__((visibility("default"))) void FakeEngineAnswerCreate(std::int32_t id) {
  g_createAnswer = id;
}

__attribute__((visibility("default"))) void FakeEngineScript(const FakeEngineStep* step) {
  g_steps.push_back(*step);
}

__attribute__((visibility("default"))) void FakeEngineGetCounts(FakeEngineCounts* counts) {
  *counts = g_counts;
}

__attribute__((visibility("default"))) std::int32_t XL_Init() {
  ++g_counts.inits;
  return 1;
}

__attribute__((visibility("default"))) std::int32_t XL_CreateTask(const void* params) {
  ++g_counts.creates;
  g_counts.lastParams = params;
  // A set answer of 0 or more, 0 included, is returned as it stands; otherwise ids count up, so
  // three creates after a reset give 1, 2, 3.
  return g_createAnswer >= 0 ? g_createAnswer : ++g_lastId;
}

__attribute__((visibility("default"))) std::int32_t XL_StartTask(std::int32_t id) {
  ++g_counts.starts;
  g_counts.lastStartedId = id;
  return 1;
}

__attribute__((visibility("default"))) std::int32_t XL_QueryTaskInfoEx(std::int32_t id,
                                                                       void* info) {
  namespace info_layout = xldl::layout::info;
  ++g_counts.queries;
  g_counts.lastQueriedId = id;
  // The query is counted before this check, so one made with no steps or no buffer still counts
  // and writes nothing.
  if (g_steps.empty() || info == nullptr) return 0;
  const FakeEngineStep& step = g_steps[g_next];
  // The index stops at the last step: with steps A and B, the queries read A, B, B, B.
  if (g_next + 1 < g_steps.size()) ++g_next;
  // A failing step has already moved the index on, so the next query reads the step after it.
  if (step.answer == 0) return 0;
  using xldl::layout::PutLittleEndian;
  PutLittleEndian(info, info_layout::kState, static_cast<std::uint32_t>(step.state), 4);
  PutLittleEndian(info, info_layout::kFailCode, static_cast<std::uint32_t>(step.failCode), 4);
  PutLittleEndian(info, info_layout::kTotalSize, static_cast<std::uint64_t>(step.totalSize), 8);
  PutLittleEndian(info, info_layout::kDownloaded, static_cast<std::uint64_t>(step.downloaded), 8);
  std::uint32_t progressBits = 0;
  // memcpy moves the float's bits unchanged into an integer, so PutLittleEndian writes its exact
  // representation.
  std::memcpy(&progressBits, &step.progress, sizeof progressBits);
  PutLittleEndian(info, info_layout::kProgress, progressBits, 4);
  PutLittleEndian(info, info_layout::kSpeed, static_cast<std::uint32_t>(step.speed), 4);
  // The step's own answer is returned, so any non-zero value reaches the caller.
  return step.answer;
}

}  // extern "C"
