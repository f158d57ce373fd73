#pragma once
#include <string_view>

namespace frame {

// The frame's fatal runtime error: an error box titled "错误" whose text begins
// "运行时出错!", then the process ends with code -1 without running the exit routine.
// The full text is "运行时出错!", a line feed, then the message (all code page 936). Without a
// presenter it goes to standard error as UTF-8, followed by a line feed.
[[noreturn]] void FatalError(std::string_view message);

// The window frame installs the box; until then the message goes to standard error.
using FatalErrorPresenter = void (*)(std::string_view fullText);
void SetFatalErrorPresenter(FatalErrorPresenter presenter);

}  // namespace frame
