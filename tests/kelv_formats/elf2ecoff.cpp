// Turns a linked 32-bit MIPS ELF program into a MIPS ECOFF executable of
// the same byte order: one ECOFF section per allocated ELF section, the
// entry point and text range in the optional header, and the ELF symbols
// as ECOFF externals and locals. Reads the ELF file itself, without the
// library under test.
//   elf2ecoff IN OUT
#include "common/ecoff_builder.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/files.h"

using ecoff_fixture::Image;
using ecoff_fixture::Section;
using ecoff_fixture::Symbol;

namespace {

// The whole input file with its byte order. The flag has to be set from the identification bytes
// before u16 or u32 is used, since both decode according to it.
struct Elf {
  std::vector<uint8_t> b;
  bool big = false;
  uint32_t u16(size_t o) const { return get16(b, o, big); }
  uint32_t u32(size_t o) const { return get32(b, o, big); }
};

// The section header fields this program needs, in the order they have in the file, which the
// braced initialiser in main relies on.
struct Shdr {
  std::string name;
  uint32_t type, flags, addr, offset, size, link;
};

constexpr uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_NOBITS = 8;
constexpr uint32_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4;

// Picks the ECOFF section type, first by the ECOFF name and then by the ELF flags. The order of
// the flag tests matters: an executable section counts as text even if it is writable, and a
// section without contents counts as bss before its write flag is looked at. What remains is
// read-only data, with the same type as .rdata.
uint32_t styp_for(const std::string &name, const Shdr &s) {
  struct row {
    const char *name;
    uint32_t styp;
  };
  static const row rows[] = {{".text", 0x20}, {".rdata", 0x100}, {".data", 0x40},
                             {".sdata", 0x200}, {".sbss", 0x400}, {".bss", 0x80},
                             {".got", 0x1000}};
  for (const row &r : rows)
    if (name == r.name) return r.styp;
  if (s.flags & SHF_EXECINSTR) return 0x20;
  if (s.type == SHT_NOBITS) return 0x80;
  if (s.flags & SHF_WRITE) return 0x40;
  return 0x100;
}

// Storage class of a symbol in an ECOFF section of that name.
unsigned sc_for(const std::string &name) {
  if (name == ".text") return 1;
  if (name == ".data" || name == ".got") return 2;
  if (name == ".bss") return 3;
  if (name == ".sdata") return 13;
  if (name == ".sbss") return 14;
  // Sections with other names share the class of .rdata, whatever type styp_for gave them.
  return 15;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: elf2ecoff IN OUT\n");
    return 2;
  }
  Elf e;
  e.b = read_file(argv[1]);
  // An ELF header for 32-bit files is 52 bytes long, so the fixed offsets read below are inside
  // the file. Byte 4 is the file class, where 1 means 32-bit.
  if (e.b.size() < 52 || memcmp(e.b.data(), "\177ELF", 4) != 0 || e.b[4] != 1) {
    fprintf(stderr, "elf2ecoff: %s is not a 32-bit ELF file\n", argv[1]);
    return 1;
  }
  // Byte 5 is the data encoding, where 2 means high byte first. This has to come before the first
  // multi-byte read.
  e.big = e.b[5] == 2;

  uint32_t shoff = e.u32(32), shentsize = e.u16(46), shnum = e.u16(48), shstrndx = e.u16(50);
  std::vector<Shdr> sh;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t o = shoff + i * shentsize;
    sh.push_back({"", e.u32(o + 4), e.u32(o + 8), e.u32(o + 12), e.u32(o + 16), e.u32(o + 20),
                  e.u32(o + 24)});
    // The name is an offset into a string table whose own header may not have been read yet. The
    // offset is kept as decimal text until all headers are in, and the next loop replaces it with
    // the string.
    sh.back().name = std::to_string(e.u32(o));  // resolved below
  }
  for (Shdr &s : sh)
    s.name = reinterpret_cast<const char *>(&e.b.at(sh.at(shstrndx).offset + std::stoul(s.name)));

  Image img;
  img.big = e.big;
  img.entry = e.u32(24);
  // Runs parallel to the ELF section headers. An empty entry marks a section that was not carried
  // over, and the symbol loop uses this to drop the symbols defined there.
  std::vector<std::string> ecoff_name(sh.size());
  for (size_t i = 0; i < sh.size(); ++i) {
    const Shdr &s = sh[i];
    if (!(s.flags & SHF_ALLOC) || s.size == 0 ||
        (s.type != SHT_PROGBITS && s.type != SHT_NOBITS))
      continue;
    // Only the exact name .rodata is renamed. Other names are cut to the eight bytes a section
    // header can hold, so .rodata.str1.4 becomes .rodata. with its final dot, and its type then
    // comes from its flags.
    std::string name = s.name == ".rodata" ? ".rdata" : s.name.substr(0, 8);
    ecoff_name[i] = name;
    Section out;
    out.name = name;
    out.vaddr = s.addr;
    out.flags = styp_for(name, s);
    if (s.type == SHT_NOBITS) {
      out.size = s.size;
      img.bsize += s.size;
      // Zero stands for not set yet, so the first section of the kind gives the start address
      // while the sizes add up over all of them.
      if (img.bss_start == 0) img.bss_start = s.addr;
    } else {
      out.data.assign(e.b.begin() + s.offset, e.b.begin() + s.offset + s.size);
      // The text range comes from .text alone. Other sections with contents, even executable ones,
      // are counted as data.
      if (name == ".text") {
        img.text_start = s.addr;
        img.tsize = s.size;
      } else {
        img.dsize += s.size;
        if (img.data_start == 0) img.data_start = s.addr;
      }
    }
    img.sections.push_back(out);
  }

  for (const Shdr &s : sh) {
    if (s.type != SHT_SYMTAB) continue;
    img.symbols = true;
    const Shdr &strtab = sh.at(s.link);
    // Symbols are 16 bytes each. The first is the null entry that every ELF symbol table begins
    // with, so it is skipped.
    for (uint32_t o = s.offset + 16; o < s.offset + s.size; o += 16) {
      std::string name = reinterpret_cast<const char *>(&e.b.at(strtab.offset + e.u32(o)));
      uint32_t value = e.u32(o + 4);
      // The byte packs two fields: 0x12 splits into binding 1, global, and type 2, function.
      unsigned info = e.b.at(o + 12), bind = info >> 4, type = info & 0xf;
      uint32_t shndx = e.u16(o + 14);
      if (name.empty() || type > 2) continue;  // only untyped, object and function symbols
      Symbol sym;
      sym.name = name;
      sym.value = value;
      if (shndx == 0) {
        sym.sc = 6;  // undefined
      } else if (shndx == 0xfff1) {
        sym.sc = 5;  // absolute
      } else if (shndx < sh.size() && !ecoff_name[shndx].empty()) {
        sym.sc = sc_for(ecoff_name[shndx]);
      } else {
        // The symbol belongs to a section that was left out, or has a reserved index that names no
        // section.
        continue;
      }
      // The optional header's gp value is taken from this symbol, whether it is local or external.
      if (name == "_gp") img.gp = value;
      if (bind == 0) {
        sym.st = type == 2 ? 14 : 2;  // static procedure or static
        img.locals.push_back(sym);
      } else {
        sym.st = type == 2 ? 6 : 1;  // procedure or global
        // Weak symbols, binding 2, stay among the externals and differ from globals only in this
        // flag.
        sym.weak = bind == 2;
        img.externals.push_back(sym);
      }
    }
  }

  std::vector<uint8_t> out = ecoff_fixture::build(img);
  FILE *f = fopen(argv[2], "wb");
  // The tests run left to right, so the file is closed only after a complete write. The result of
  // fclose counts too, because buffered bytes may reach the disk only then.
  if (f == nullptr || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
