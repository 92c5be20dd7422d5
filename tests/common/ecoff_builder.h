// Builds MIPS ECOFF files byte by byte, independently of the library: file,
// optional and section headers, section contents, relocation records and a
// block of symbolic information with external symbols and one file
// descriptor of local symbols. The layout of what was built is returned so
// that tests can break single fields.
#ifndef ECOFF_BUILDER_H
#define ECOFF_BUILDER_H

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace ecoff_fixture {

struct Section {
  std::string name;         // up to 8 characters
  uint32_t vaddr = 0;
  uint32_t flags = 0;       // section-type flags
  std::vector<uint8_t> data;
  uint32_t size = 0;        // for a section without contents (data empty)
  std::vector<uint8_t> relocs;  // raw 8-byte relocation records
  uint16_t nreloc = 0;
};

inline Section with_data(std::string name, uint32_t vaddr, uint32_t flags,
                         std::vector<uint8_t> data) {
  Section s;
  s.name = std::move(name);
  s.vaddr = vaddr;
  s.flags = flags;
  s.data = std::move(data);
  return s;
}
inline Section without_data(std::string name, uint32_t vaddr, uint32_t flags, uint32_t size) {
  Section s = with_data(std::move(name), vaddr, flags, {});
  s.size = size;
  return s;
}

struct Symbol {
  std::string name;
  uint32_t value = 0;
  unsigned st = 1;      // symbol type
  unsigned sc = 1;      // storage class
  unsigned index = 0xfffff;
  bool weak = false;    // externals only
  int ifd = 0;          // externals only
};

struct Image {
  bool big = false;
  uint16_t magic = 0;   // 0: 0x160 big, 0x162 little
  uint16_t f_flags = 0x7;
  bool optional_header = true;
  uint16_t aout_magic = 0x107;
  uint32_t entry = 0;
  uint32_t text_start = 0, tsize = 0, dsize = 0, bsize = 0, data_start = 0, bss_start = 0;
  uint32_t gp = 0;
  std::vector<Section> sections;
  bool symbols = false;  // write a symbolic header
  std::vector<Symbol> externals;
  std::vector<Symbol> locals;  // in one file descriptor
  std::vector<uint8_t> line;   // line-number bytes, packed before the local symbols
  std::string file_name = "fixture.c";
};

// Where the parts of a built file lie.
struct Layout {
  size_t symhdr = 0;    // offset of the symbolic header (0: none)
  size_t fdr = 0;       // offset of the file descriptor
  size_t syms = 0;      // local symbol records
  size_t exts = 0;      // external symbol records
  size_t ss = 0, ssext = 0;
  std::vector<size_t> section_headers;
  std::vector<size_t> contents;
  std::vector<size_t> relocs;
};

std::vector<uint8_t> build(const Image &img, Layout *layout = nullptr);

}  // namespace ecoff_fixture

#endif
