// ELF constants of the MIPS processor supplement: header flags, section
// types, special section indices of symbols and option kinds.
#ifndef KELV_MIPS_ELF_MIPS_COMMON_H
#define KELV_MIPS_ELF_MIPS_COMMON_H

#include <cstdint>

// MIPS header flags.
constexpr uint32_t EF_MIPS_NOREORDER = 0x1, EF_MIPS_PIC = 0x2, EF_MIPS_CPIC = 0x4;
constexpr uint32_t EF_MIPS_XGOT = 0x8, EF_MIPS_ABI2 = 0x20, EF_MIPS_32BITMODE = 0x100;
constexpr uint32_t EF_MIPS_ABI = 0xf000, EF_MIPS_MACH = 0x00ff0000;
constexpr uint32_t EF_MIPS_ARCH_ASE = 0x0f000000, EF_MIPS_ARCH = 0xf0000000;

// MIPS section types (the two whose sh_info is a section index are in
// elf/elf-common.h, for the generic header translation).
constexpr uint32_t SHT_MIPS_LIBLIST = 0x70000000, SHT_MIPS_MSYM = 0x70000001;
constexpr uint32_t SHT_MIPS_CONFLICT = 0x70000002;
constexpr uint32_t SHT_MIPS_UCODE = 0x70000004, SHT_MIPS_DEBUG = 0x70000005;
constexpr uint32_t SHT_MIPS_REGINFO = 0x70000006, SHT_MIPS_IFACE = 0x7000000b;
constexpr uint32_t SHT_MIPS_CONTENT = 0x7000000c, SHT_MIPS_OPTIONS = 0x7000000d;
constexpr uint32_t SHT_MIPS_DWARF = 0x7000001e;
constexpr uint32_t SHT_MIPS_EVENTS = 0x70000021, SHT_MIPS_ABIFLAGS = 0x7000002a;

// MIPS special section indices of symbols.
constexpr uint32_t SHN_MIPS_ACOMMON = 0xff00, SHN_MIPS_SCOMMON = 0xff03;
constexpr uint32_t SHN_MIPS_SUNDEFINED = 0xff04;

constexpr unsigned char ODK_REGINFO = 1;

#endif
