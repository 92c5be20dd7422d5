// llvm-readelf's view of a file, the independent reference of the ELF
// reader tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "common/programs.h"
#include "elf/elf-kelv.h"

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
