#include "app/EnginePackage.h"

#include "platform/frame/Files.h"
#include "platform/win32/FileAttributes.h"
#include "resources/Resources.h"

const std::vector<PackageEntry>& EnginePackage() {
  // The vendor's companion files of the "download" folder belong to its own engine; the
  // engine built with this program needs none of them, so the folder stays empty.
  static const std::vector<PackageEntry> table = {
      {"\\xldl.dll", PackageEntry::Kind::File, resources::EngineLibrary(), FILE_ATTRIBUTE_HIDDEN},
      {"\\download", PackageEntry::Kind::Folder, {}, FILE_ATTRIBUTE_HIDDEN},
  };
  return table;
}

void DeployEnginePackage(const text::Text& runDirectory, const std::vector<PackageEntry>& table) {
  for (const PackageEntry& entry : table) {
    const text::Text path = runDirectory + entry.suffix;
    if (entry.kind == PackageEntry::Kind::Folder) {
      frame::CreateDirectory(path);
      if (entry.attribute) frame::SetFileAttributes(path, entry.attribute);
      continue;
    }
    // A start that ended while writing the file left only its temporary name.
    frame::RemoveUnfinishedFile(path);
    if (frame::FileExists(path)) continue;
    // Whole or not at all: a file cut short would count as present at every later start.
    frame::WriteNewFile(path, text::Bytes(entry.bytes.begin(), entry.bytes.end()), entry.attribute);
  }
}
