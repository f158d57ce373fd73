#pragma once
// A download engine library of the tests' own, written into the run directory as "xldl.dll".
// Its four engine functions answer from a script: every task-information query takes the next
// scripted step (the last step repeats), and the library counts what it was asked.

#include <cstdint>
#include <string>

struct FakeEngineStep {
  std::int32_t answer = 1;  // 0: the query fails and writes nothing
  std::int32_t state = 3;
  std::int64_t totalSize = 0;
  std::int64_t downloaded = 0;
  float progress = 0;
  std::int32_t speed = 0;
  std::int32_t failCode = 0;
};

struct FakeEngineCounts {
  int inits = 0;
  int creates = 0;
  int starts = 0;
  int queries = 0;
  std::int32_t lastStartedId = 0;
  std::int32_t lastQueriedId = 0;
  const void* lastParams = nullptr;
};

// Copies the library into `directory` as "xldl.dll" and binds its script entries. The
// program's engine calls bind the same file, so both see one library.
class FakeEngine {
 public:
  explicit FakeEngine(const std::string& directory);
  ~FakeEngine();
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  void Script(const FakeEngineStep& step);
  // The id that task creation answers from now on; 0 refuses every task.
  void AnswerCreate(std::int32_t id);
  FakeEngineCounts Counts() const;

 private:
  void* handle_ = nullptr;
  void (*reset_)() = nullptr;
  void (*script_)(const FakeEngineStep*) = nullptr;
  void (*counts_)(FakeEngineCounts*) = nullptr;
  void (*answerCreate_)(std::int32_t) = nullptr;
};
