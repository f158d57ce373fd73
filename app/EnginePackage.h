#pragma once
// The download engine package that the program carries and writes into its run directory at
// start, as a table: each entry in order, with what to write and which attribute to give it.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/text/Text.h"
#include "platform/win32/Types.h"

struct PackageEntry {
  enum class Kind {
    File,    // written only when no entry of that name exists
    Folder,  // created at every start, without a test
  };
  const char* suffix = "";  // appended to the run directory, beginning with "\"
  Kind kind = Kind::File;
  std::span<const std::uint8_t> bytes;
  // 0: none. A file gets it after it is written, a folder at every start.
  DWORD attribute = 0;
};

// The package this program carries: the engine library, hidden, and its hidden folder.
const std::vector<PackageEntry>& EnginePackage();

// Writes the table's entries under the run directory in table order. A file appears whole,
// with its attribute, or not at all; what an interrupted start left of one is removed first.
// No result is tested: a file that cannot be written or an attribute that cannot be set is
// passed over.
void DeployEnginePackage(const text::Text& runDirectory, const std::vector<PackageEntry>& table);
