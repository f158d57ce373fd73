#include "platform/frame/DllCommand.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/frame/FatalError.h"
#include "platform/frame/RunDirectory.h"
#include "platform/win32/ExecutableImage.h"
#include "platform/win32/SystemPath.h"

namespace frame {
namespace {

struct LibraryTable {
  std::map<std::string, void*> loaded;
  // Raised by every release, so entries bound before it bind again.
  unsigned generation = 1;
};

LibraryTable& Libraries() {
  static LibraryTable table;
  return table;
}

void* LoadLibraryByName(const std::string& library) {
  LibraryTable& table = Libraries();
  auto it = table.loaded.find(library);
  if (it != table.loaded.end()) return it->second;
  // An empty name would give the program itself, a name with a separator a path of its own.
  if (library.empty() || library.find_first_of("/\\") != std::string::npos) return nullptr;
  const text::Text runDirectory = RunDirectory();
  const std::string beside =
      runDirectory.empty() ? std::string() : ToSystemPath(runDirectory + "\\" + library);
  struct stat entry {};
  void* handle = nullptr;
  if (!beside.empty() && ::lstat(beside.c_str(), &entry) == 0) {
    // The copy in the run directory is the one the program carries, and a damaged one is not
    // passed over for another. The loader maps an image without reading it whole, so one cut
    // short would end the process with a bus error instead of an answer.
    if (IsLoadableImage(beside, ImageKind::Library)) {
      handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  } else {
    handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle != nullptr) table.loaded.emplace(library, handle);
  return handle;
}

[[noreturn]] void CannotBind(const std::string& library, const std::string& function) {
  const char* pattern = "无法找到指定DLL库文件“%s”中的输出命令“%s”";
  int length = std::snprintf(nullptr, 0, pattern, library.c_str(), function.c_str());
  std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::snprintf(message.data(), message.size() + 1, pattern, library.c_str(), function.c_str());
  FatalError(message);
}

}  // namespace

DllCommand::DllCommand(std::string library, std::string function)
    : library_(std::move(library)), function_(std::move(function)) {}

void* DllCommand::Address() {
  LibraryTable& table = Libraries();
  if (address_ != nullptr && generation_ == table.generation) return address_;
  address_ = nullptr;
  void* handle = LoadLibraryByName(library_);
  void* symbol = handle != nullptr ? dlsym(handle, function_.c_str()) : nullptr;
  if (symbol == nullptr) CannotBind(library_, function_);
  address_ = symbol;
  generation_ = table.generation;
  return address_;
}

void ReleaseDllCommands() {
  LibraryTable& table = Libraries();
  for (auto& [name, handle] : table.loaded) dlclose(handle);
  table.loaded.clear();
  ++table.generation;
}

}  // namespace frame
