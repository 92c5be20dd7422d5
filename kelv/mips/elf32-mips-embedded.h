// The table of data words holding addresses for embedded-PIC code, built
// from the relocations of an o32 MIPS ELF input's data section.
#ifndef KELV_ELF32_MIPS_EMBEDDED_H
#define KELV_ELF32_MIPS_EMBEDDED_H

#include "kelv-syms.h"

bool kelv_mips_elf32_create_embedded_relocs(kelv *akelv, kelv_link_info *info, asection *datasec,
                                            asection *relsec, char **errmsg);

#endif
