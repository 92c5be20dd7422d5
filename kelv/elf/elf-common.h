// ELF constants shared by every ELF reader, writer, linker and back end
// (the MIPS ones are in mips/elf-mips-common.h).
#ifndef KELV_ELF_COMMON_H
#define KELV_ELF_COMMON_H

#include <cstdint>

// Gives the numbers of the ELF file format typed compile-time names, with three helpers that split
// and join a symbol's st_info byte. Nothing here holds state, and the values are fixed by the
// format, so a changed one would misread existing files and write wrong ones.
constexpr int EI_NIDENT = 16;
constexpr int EI_MAG0 = 0, EI_MAG1 = 1, EI_MAG2 = 2, EI_MAG3 = 3;
constexpr int EI_CLASS = 4, EI_DATA = 5, EI_VERSION = 6;
constexpr unsigned char ELFMAG0 = 0x7f, ELFMAG1 = 'E', ELFMAG2 = 'L', ELFMAG3 = 'F';
constexpr unsigned char ELFCLASS32 = 1, ELFCLASS64 = 2;
constexpr unsigned char ELFDATA2LSB = 1, ELFDATA2MSB = 2;
constexpr unsigned char EV_CURRENT = 1;

constexpr uint16_t ET_NONE = 0, ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, ET_CORE = 4;
constexpr int EM_NONE = 0, EM_MIPS = 8;

constexpr uint32_t SHN_UNDEF = 0;
// Indices from SHN_LORESERVE to SHN_HIRESERVE name no section header. elf-kelv.h derives its slot
// shift from the two bounds: 0xffff + 1 - 0xff00 = 256.
constexpr uint32_t SHN_LORESERVE = 0xff00;
constexpr uint32_t SHN_ABS = 0xfff1;
constexpr uint32_t SHN_COMMON = 0xfff2;
// Equal to SHN_HIRESERVE, so a test for the reserved range covers it too. In a symbol it says that
// the real index is in the SHT_SYMTAB_SHNDX table.
constexpr uint32_t SHN_XINDEX = 0xffff;
constexpr uint32_t SHN_HIRESERVE = 0xffff;

constexpr uint32_t SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3;
constexpr uint32_t SHT_RELA = 4, SHT_HASH = 5, SHT_DYNAMIC = 6, SHT_NOTE = 7;
constexpr uint32_t SHT_NOBITS = 8, SHT_REL = 9, SHT_SHLIB = 10, SHT_DYNSYM = 11;
constexpr uint32_t SHT_INIT_ARRAY = 14, SHT_FINI_ARRAY = 15, SHT_PREINIT_ARRAY = 16;
constexpr uint32_t SHT_GROUP = 17, SHT_SYMTAB_SHNDX = 18;
constexpr uint32_t SHT_GNU_verdef = 0x6ffffffd, SHT_GNU_verneed = 0x6ffffffe;
constexpr uint32_t SHT_GNU_versym = 0x6fffffff;

// 64 bits wide like sh_flags, so that a complement such as ~SHF_ALLOC keeps the upper half of the
// flags.
constexpr uint64_t SHF_WRITE = 0x1, SHF_ALLOC = 0x2, SHF_EXECINSTR = 0x4;
constexpr uint64_t SHF_MERGE = 0x10, SHF_STRINGS = 0x20, SHF_GROUP = 0x200, SHF_TLS = 0x400;
constexpr uint64_t SHF_COMPRESSED = 0x800;
constexpr uint32_t GRP_COMDAT = 0x1;

constexpr uint32_t PT_NULL = 0, PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3, PT_NOTE = 4;
constexpr uint32_t PT_SHLIB = 5, PT_PHDR = 6, PT_TLS = 7;
constexpr uint32_t PT_GNU_EH_FRAME = 0x6474e550, PT_GNU_STACK = 0x6474e551, PT_GNU_RELRO = 0x6474e552;
constexpr uint32_t PF_X = 0x1, PF_W = 0x2, PF_R = 0x4;

// The MIPS section types whose sh_info is a section index, which the
// generic header translation knows (elf_info_is_section_index); the other
// MIPS constants are in mips/elf-mips-common.h.
constexpr uint32_t SHT_MIPS_GPTAB = 0x70000003, SHT_MIPS_SYMBOL_LIB = 0x70000020;

// Symbol bindings, types and visibilities, and the st_info split.
constexpr unsigned char STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2, STB_LOOS = 10;
constexpr unsigned char STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3;
constexpr unsigned char STT_FILE = 4, STT_TLS = 6;
constexpr unsigned char STV_DEFAULT = 0, STV_INTERNAL = 1, STV_HIDDEN = 2, STV_PROTECTED = 3;
// The binding is the high four bits: 0x12 gives 1, STB_GLOBAL, and elf_st_type gives 2, STT_FUNC.
inline unsigned char elf_st_bind(unsigned char info) { return info >> 4; }
inline unsigned char elf_st_type(unsigned char info) { return info & 0xf; }
inline unsigned char elf_st_info(unsigned char bind, unsigned char type) {
  // The mask keeps a type above 15 from spilling into the binding; the cast drops binding bits
  // beyond the low four.
  return static_cast<unsigned char>((bind << 4) | (type & 0xf));
}

#endif
