/*
 * Checks an ELF file before it is loaded or run. It reads the header, tests class, byte order,
 * machine and type, and then reads the program header table. Every segment the loader maps must
 * lie inside the file's size as fstat reports it. A program that is position-independent must
 * either have an interpreter or be marked PIE in its dynamic section.
 */
#include "platform/win32/ExecutableImage.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/base/HandleOwners.h"

namespace {

#if defined(__x86_64__)
// Picked at build time, so the check accepts only images for the machine it was built for.
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "the image check knows no machine type for this architecture"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Matches the image's EI_DATA byte to the byte order this code was built with.
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// Reads exactly `size` bytes at `offset`; false on a short read.
bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    // pread reads at an explicit offset and leaves the descriptor's file position unchanged.
    ssize_t n = pread(fd, bytes, size, offset);
    // Zero means the file ended early; a negative answer fails the read too, EINTR included.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool InsideFile(Elf64_Off offset, Elf64_Xword size, Elf64_Off fileSize) {
  // Subtracting instead of adding cannot overflow. For offset 100, size 50 and a file of 120
  // bytes, 50 > 20, so the range is refused.
  return offset <= fileSize && size <= fileSize - offset;
}

bool HeaderFits(const Elf64_Ehdr& header, ImageKind kind) {
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kByteOrder ||
      header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
    return false;
  }
  if (header.e_machine != kMachine) return false;
  // PN_XNUM means the real count is kept elsewhere, which this check does not read, so such images
  // are refused.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
      header.e_phnum == PN_XNUM) {
    return false;
  }
  // A library must be ET_DYN; a program may be ET_EXEC or ET_DYN, and SegmentsFit decides further
  // for ET_DYN programs.
  if (kind == ImageKind::Library) return header.e_type == ET_DYN;
  return header.e_type == ET_EXEC || header.e_type == ET_DYN;
}

// Whether the dynamic section marks the image as a position-independent executable, as a
// static-pie program is: one that has no interpreter and yet is started, not loaded.
bool MarkedAsProgram(int fd, const Elf64_Phdr& dynamic) {
  // Any bytes after the last whole entry are ignored; a section too small for one entry counts as
  // unmarked.
  std::vector<Elf64_Dyn> entries(dynamic.p_filesz / sizeof(Elf64_Dyn));
  if (entries.empty() || !ReadAt(fd, entries.data(), entries.size() * sizeof(Elf64_Dyn),
                                 static_cast<off_t>(dynamic.p_offset))) {
    return false;
  }
  for (const Elf64_Dyn& entry : entries) {
    // DT_NULL ends the dynamic array, so entries after it are not read.
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE) != 0) return true;
  }
  return false;
}

bool SegmentsFit(int fd, const std::vector<Elf64_Phdr>& segments, const Elf64_Ehdr& header,
                 ImageKind kind, Elf64_Off fileSize) {
  bool loadable = false;
  bool interpreter = false;
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type == PT_DYNAMIC) dynamic = &segment;
    if (segment.p_type == PT_LOAD) {
      loadable = true;
      // A loadable segment cannot hold more file bytes than its memory size.
      if (segment.p_filesz > segment.p_memsz) return false;
    }
    if (segment.p_type == PT_INTERP) interpreter = true;
    // Only these segment types have their file bytes checked against the file size.
    const bool mapped = segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC ||
                        segment.p_type == PT_INTERP || segment.p_type == PT_NOTE;
    if (mapped && !InsideFile(segment.p_offset, segment.p_filesz, fileSize)) return false;
  }
  // A position-independent image without an interpreter is a shared object, not a program,
  // unless it says it is a program.
  if (kind == ImageKind::Program && header.e_type == ET_DYN && !interpreter &&
      (dynamic == nullptr || !MarkedAsProgram(fd, *dynamic))) {
    return false;
  }
  // An image with no PT_LOAD segment has nothing to map and is refused.
  return loadable;
}

}  // namespace

bool IsLoadableImage(const std::string& systemPath, ImageKind kind) {
  if (systemPath.empty()) return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO at the path; the S_ISREG test below then
  // refuses it.
  const OwnedFd file(open(systemPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  const int fd = file.Get();
  if (fd < 0) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const auto fileSize = static_cast<Elf64_Off>(status.st_size);
  Elf64_Ehdr header{};
  if (!ReadAt(fd, &header, sizeof header, 0) || !HeaderFits(header, kind)) return false;
  // At most 65535 entries of 64 bytes, so the 64-bit product cannot overflow.
  const Elf64_Xword tableSize = Elf64_Xword{header.e_phnum} * sizeof(Elf64_Phdr);
  if (!InsideFile(header.e_phoff, tableSize, fileSize)) return false;
  // The section headers end a linked image; without them the file was cut short.
  const Elf64_Xword sectionTableSize = Elf64_Xword{header.e_shnum} * header.e_shentsize;
  // An e_shoff of 0 means there is no section table, and then nothing is checked.
  if (header.e_shoff != 0 && !InsideFile(header.e_shoff, sectionTableSize, fileSize)) {
    return false;
  }
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), tableSize, static_cast<off_t>(header.e_phoff))) return false;
  return SegmentsFit(fd, segments, header, kind, fileSize);
}
