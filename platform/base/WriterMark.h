#pragma once
// Marks that tell a file still being written from one that a process left when it ended on
// the way, where the file system offers no lock to hold (NFS without a lock manager) or none
// is taken: the writer puts its mark in the file's name, and a later process removes the file
// only when the mark names a process that has ended.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The mark of the process `pid` of this machine (empty when there is none): lowercase hex
// digits and "-", the same for the process's whole run, different for every other process
// that may write into the same folder, this machine's or another's. Its five fields, joined by
// "-", tell apart the machine, its boot, the view of process ids, the process id and the moment
// the process started, so that each can be compared alone.
std::string WriterMarkOf(int pid);

// This process's mark.
std::string OwnWriterMark();

// The name of a file this process writes: `stem` + "." + its mark + `end`, or `stem` + `end`
// where it has no mark.
std::string WithOwnWriterMark(const std::string& stem, std::string_view end);

// The mark in `name` when it is `stem` + "." + a mark + `end` (empty for `stem` + `end`);
// nothing when `name` is no such name.
std::optional<std::string_view> WriterMarkBetween(std::string_view name, std::string_view stem,
                                                  std::string_view end);

// True only when `mark` is a writer mark of this machine whose process has ended: one from an
// earlier boot (a reboot ends every process), or one of this boot, in this process's view of
// process ids, whose process is gone. A mark of another machine, of other process ids or one
// that cannot be read counts as a writer that may still be at work. A mark of the earlier form
// (one digest of machine, boot and view, then the process id and start) is judged only when it
// is of this boot and view, as it cannot tell another machine from an earlier boot.
bool WriterHasEnded(std::string_view mark);

// No mark is longer: its few fields are hex numbers. Room for a mark in a name is kept by it.
inline constexpr std::size_t kLongestWriterMark = 64;
