#pragma once
// Whole files for the tests: read at once, written at once; and what a folder holds.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Writes the file whole, replacing what it held.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// The names of the entries of `dir`, sorted.
std::vector<std::string> EntryNames(const std::filesystem::path& dir);
