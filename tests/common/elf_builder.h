// Small ELF files made in the test: a list of sections (and program
// headers) laid out with a section-name table and the header table last.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/files.h"

struct ElfSection {
  std::string name;
  uint32_t type = 1;  // SHT_PROGBITS
  uint64_t flags = 0;
  uint64_t addr = 0;
  std::vector<uint8_t> data;  // contents (not written for SHT_NOBITS)
  uint64_t nobits_size = 0;   // size of a SHT_NOBITS section
  uint32_t link = 0;
  uint32_t info = 0;
  uint64_t entsize = 0;
  uint64_t align = 1;
  uint64_t offset = 0;  // set by build()
};

// A null header: a slot of the header table that makes nothing.
inline ElfSection null_section() {
  ElfSection s;
  s.type = 0;
  return s;
}

struct ElfSegment {
  uint32_t type = 1;  // PT_LOAD
  uint32_t flags = 5;
  uint64_t offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0, align = 0x1000;
  // When set, offset and (when zero) sizes come from this section (index
  // into ElfBuilder::sections).
  int from_section = -1;
};

class ElfBuilder {
 public:
  bool is64 = false;
  bool big = false;
  uint16_t machine = 8;  // EM_MIPS
  uint16_t type = 1;     // ET_REL
  uint32_t flags = 0;
  uint64_t entry = 0;
  std::vector<ElfSection> sections;  // index 0 (the null header) is implicit
  std::vector<ElfSegment> segments;
  // Index of a section in the file (1 for sections[0]).
  static uint32_t index_of(std::size_t i) { return static_cast<uint32_t>(i + 1); }

  std::vector<uint8_t> build();

  // Set by build(): where the header table went and the section-name
  // table's index (the last section).
  uint64_t shoff = 0;
  uint32_t shstrndx = 0;
  std::size_t shdr_size() const { return is64 ? 64 : 40; }
  // Offset of field `field_off` of section header `index` in the image.
  std::size_t shdr_field(uint32_t index, std::size_t field_off) const {
    return shoff + index * shdr_size() + field_off;
  }
};
