#pragma once
// The name a finished download is stored under.

#include <optional>
#include <string>

namespace xldl {

// The requested name when it is free, otherwise the first free one of name(1).ext,
// name(2).ext, ... A name is free when nothing exists under it, or when what exists is a
// file that may be overwritten: not read-only and not a running program.
std::optional<std::string> ChooseFinalName(const std::string& directory, const std::string& name);

// The candidate with the number n in brackets before the extension ("a(2).txt").
std::string NumberedName(const std::string& name, int n);

// True when the file is the program image of a running process.
bool IsRunningProgram(const std::string& path);

}  // namespace xldl
