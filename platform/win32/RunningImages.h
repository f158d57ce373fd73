#pragma once
// Files the system holds for running programs: the image a process was started from and every
// library a process has mapped to run its code. On the system the program was written for such
// a file is in use: it cannot be opened for writing, replaced or deleted until the last process
// that runs it is gone.

#include <sys/types.h>

#include <string>

// True when the file of identity (`device`, `inode`), found at `systemPath`, is the image or a
// loaded library of a running process that this process may look at (its own, its user's, and
// every process for the superuser). Only a program file can be one, so a file that does not
// begin as one is answered at once; the processes are looked at for the others (through /proc;
// where it does not show this process, this process alone).
bool IsRunningImage(const std::string& systemPath, dev_t device, ino_t inode);
