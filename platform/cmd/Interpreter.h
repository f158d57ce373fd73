#pragma once
// Runs the lines of a batch file one after the other.

#include <string>
#include <string_view>

namespace cmd {

// Batch files are read whole before they run, so the last line may delete the file; larger
// files are refused.
constexpr std::size_t kMaxBatchSize = 1 << 20;

// Runs `text` in the current directory. Unknown commands and lines that cannot run are
// reported on standard error and skipped; an overlong line ends the batch. Answers the
// error level of the last command, or 1 when the batch was ended early.
int RunBatch(std::string_view text);

// Reads the batch file at `path` (system form) whole and runs it; 1 when it cannot be read.
int RunBatchFile(const std::string& path);

}  // namespace cmd
