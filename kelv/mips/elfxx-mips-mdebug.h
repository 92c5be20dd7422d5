// The ECOFF symbolic debug information of the ".mdebug" section of MIPS
// ELF files: the swap records of its two forms and the per-file lookup
// state.
#ifndef KELV_ELFXX_MIPS_MDEBUG_H
#define KELV_ELFXX_MIPS_MDEBUG_H

#include "debug/ecoff-swap.h"

// The swap records of the MIPS ELF back ends (the o32 and n32 units share
// one record: their rules are the same).
extern const ecoff_debug_swap mips_elf32_ecoff_debug_swap;
extern const ecoff_debug_swap mips_elf64_ecoff_debug_swap;

// The per-file ".mdebug" state of a MIPS ELF descriptor.
struct mips_elf_find_line {
  ecoff_debug_info d;
  ecoff_find_line i;
};

// Reads the ECOFF debug information of a ".mdebug" section into debug.
bool _kelv_mips_elf_read_ecoff_info(kelv *abfd, asection *section, ecoff_debug_info *debug);

#endif
