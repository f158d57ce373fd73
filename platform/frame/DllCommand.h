#pragma once
// The frame's DLL command table: a function of another library is bound by name on its first
// call and kept until the exit sequence releases every library. The library is looked up in
// the run directory first, then, when no entry of that name lies there, by the system's
// search. An entry in the run directory that is not a whole library of this machine is not
// loaded. A function that cannot be bound is the frame's fatal runtime error. Used from the
// user-interface thread only.
//
// Every call on x86-64 cleans its own arguments whatever its declared convention, so the
// stack-balance check after a call has nothing to find and is not made.

#include <string>

namespace frame {

class DllCommand {
 public:
  DllCommand(std::string library, std::string function);

  // The function's address; binds on the first call. Fatal when it cannot be bound.
  void* Address();

  template <typename Function>
  Function As() {
    return reinterpret_cast<Function>(Address());
  }

 private:
  std::string library_;
  std::string function_;
  void* address_ = nullptr;
  unsigned generation_ = 0;
};

// Unloads every library bound so far; entries bind again on their next call.
void ReleaseDllCommands();

}  // namespace frame
