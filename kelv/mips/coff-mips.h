// The MIPS ECOFF back end: its vectors and relocation types, shared by
// coff-mips.cpp and coff-mips-reloc.cpp.
#ifndef KELV_COFF_MIPS_H
#define KELV_COFF_MIPS_H

#include "ecoff/ecoff-internal.h"

extern const kelv_target ecoff_little_vec, ecoff_big_vec;
// Little-endian contents under big-endian headers; not in the recognition
// list and not selectable by name.
extern const kelv_target ecoff_biglittle_vec;

// MIPS relocation types, indexed by the type of an ECOFF relocation record.
extern reloc_howto_type mips_howto_table[23];
reloc_howto_type *mips_kelv_reloc_type_lookup(kelv *abfd, kelv_reloc_code_real_type code);

#endif
