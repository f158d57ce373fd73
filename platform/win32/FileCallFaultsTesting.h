#pragma once
// For tests only, in a library the program does not link: makes the system's file calls answer
// as file systems that lack them do (NFS without a lock manager, FUSE file systems without the
// exclusive rename or hard links). Linking the library routes the calls of everything linked
// with it through these fakes; until a failure is asked for, they pass every call on.

enum class FileCall { Flock, ExclusiveRename, Link };

// Every later call of that kind fails with `error` (an errno value); 0 passes them on again.
void FailFileCallsForTesting(FileCall call, int error);
void ResetFileCallFailuresForTesting();
