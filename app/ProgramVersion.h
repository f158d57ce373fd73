#pragma once
// The program's version, written once: the version check compares it as a number with the one
// the update list offers, and the window's title and caption show it as text.

#define PROGRAM_VERSION 2.0

// "2.0": the version as written above, as a narrow string literal.
#define PROGRAM_VERSION_TEXT PROGRAM_VERSION_QUOTED(PROGRAM_VERSION)
#define PROGRAM_VERSION_QUOTED(version) PROGRAM_VERSION_QUOTED_AS_WRITTEN(version)
#define PROGRAM_VERSION_QUOTED_AS_WRITTEN(version) #version

constexpr double kProgramVersion = PROGRAM_VERSION;
