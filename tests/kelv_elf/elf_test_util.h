// Shared helpers of the ELF reader tests: opening and recognising files,
// capturing the library's diagnostics, and reading llvm-readelf's view of a
// file as an independent reference.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elf/elf-kelv.h"

// A descriptor closed at the end of the scope.
struct KelvCloser {
  void operator()(kelv *abfd) const {
    if (abfd != nullptr) kelv_close(abfd);
  }
};
using KelvPtr = std::unique_ptr<kelv, KelvCloser>;

// Opens `path` (with `target`, or none) and recognises it as an object.
// Returns the descriptor whether or not recognition succeeded; `ok` tells.
KelvPtr open_and_check(const char *path, const char *target, bool *ok);

std::string fixture_path(const std::string &name);

// Collects everything printed through the library's error handler while
// it lives.
class CapturedMessages {
 public:
  CapturedMessages();
  ~CapturedMessages();
  const std::vector<std::string> &messages() const;
  bool contains(const std::string &part) const;
};

// One section header or program header as llvm-readelf shows it.
struct ReadelfSection {
  unsigned index = 0;
  std::string name;
  uint32_t type = 0;
  uint64_t flags = 0, addr = 0, offset = 0, size = 0;
  uint32_t link = 0, info = 0;
  uint64_t align = 0, entsize = 0;
};

struct ReadelfSegment {
  uint32_t type = 0, flags = 0;
  uint64_t offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0;
};

struct ReadelfFile {
  bool is64 = false;
  uint32_t e_type = 0, e_flags = 0, machine = 0, shstrndx = 0;
  uint64_t entry = 0;
  std::vector<ReadelfSection> sections;
  std::vector<ReadelfSegment> segments;
};

// Runs llvm-readelf on the file and parses its LLVM-style output.
ReadelfFile run_readelf(const std::string &path);
