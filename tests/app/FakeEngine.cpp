/*
 * Loads a copy of the test engine library from the run directory and binds its reset, script,
 * count and create-answer entries by name, so the test drives the same library the program's
 * engine calls use. Each forwarding call does nothing when its entry was not found, and
 * destruction unloads the library.
 */
#include "FakeEngine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

FakeEngine::FakeEngine(const std::string& directory) {
  const std::filesystem::path library = std::filesystem::path(directory) / "xldl.dll";
  std::filesystem::copy_file(FAKE_XLDL_PATH, library,
                             std::filesystem::copy_options::overwrite_existing);
  handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    ADD_FAILURE() << "cannot load the fake engine: " << dlerror();
    return;
  }
  reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "FakeEngineReset"));
  script_ = reinterpret_cast<void (*)(const FakeEngineStep*)>(dlsym(handle_, "FakeEngineScript"));
  counts_ = reinterpret_cast<void (*)(FakeEngineCounts*)>(dlsym(handle_, "FakeEngineGetCounts"));
  answerCreate_ =
      reinterpret_cast<void (*)(std::int32_t)>(dlsym(handle_, "FakeEngineAnswerCreate"));
  // Clears the steps, counts and create answer held in the library's globals before the test
  // scripts anything.
  reset_();
}

FakeEngine::~FakeEngine() {
  if (handle_ != nullptr) dlclose(handle_);
}

void FakeEngine::Script(const FakeEngineStep& step) {
  if (script_) script_(&step);
}

void FakeEngine::AnswerCreate(std::int32_t id) {
  if (answerCreate_) answerCreate_(id);
}

FakeEngineCounts FakeEngine::Counts() const {
  FakeEngineCounts counts;
  if (counts_) counts_(&counts);
  return counts;
}
