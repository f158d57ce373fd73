#pragma once
// Whether a file is an image this machine can map: checked before the loader or the system
// is handed a file that may be cut short, damaged or built for another machine, since mapping
// a segment that lies past the end of a file ends the process with a bus error instead of
// an answer.

#include <string>

enum class ImageKind {
  Library,  // a shared object for dlopen
  Program,  // a program the system can start
};

// True when `systemPath` names a regular file holding an ELF image of this machine's class,
// byte order and architecture, of the kind asked for, whose program headers and every
// loadable segment lie inside the file. Reads the file's head and program headers only.
bool IsLoadableImage(const std::string& systemPath, ImageKind kind);
