#pragma once
// The name a finished download is stored under.

#include <optional>
#include <string>
#include <string_view>

namespace xldl {

// The requested name when it is free, otherwise the first free one of name(1).ext,
// name(2).ext, ... A name is free when nothing exists under it, or when what exists is a
// file that may be overwritten: not read-only and not a running program.
std::optional<std::string> ChooseFinalName(const std::string& directory, const std::string& name);

// The candidate with the number n in brackets before the extension ("a(2).txt").
std::string NumberedName(const std::string& name, int n);

// The partial file's name for `name`: `name` + `suffix`, unless that name with `infoSuffix`
// after it (the resume information's name) exceeds a file name's 255 bytes. Then it is the
// start of `name`, cut at a character boundary, "~" and 16 hex digits of a hash of the whole
// name, + `suffix`: always the same for the same name, so a later task finds the partial file.
std::string TemporaryName(const std::string& name, std::string_view suffix,
                          std::string_view infoSuffix);

// True when the file is the program image of a running process.
bool IsRunningProgram(const std::string& path);

}  // namespace xldl
