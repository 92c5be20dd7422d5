// MIPS ELF relocation types, the howto tables of the o32, n32 and 64-bit
// back ends, their lookups and the special functions behind the rows.
#ifndef KELV_ELFXX_MIPS_RELOC_H
#define KELV_ELFXX_MIPS_RELOC_H

#include "elf/elf-symtab.h"
#include "kelv-syms.h"

enum elf_mips_reloc_type : unsigned int {
  R_MIPS_NONE = 0, R_MIPS_16 = 1, R_MIPS_32 = 2, R_MIPS_REL32 = 3, R_MIPS_26 = 4,
  R_MIPS_HI16 = 5, R_MIPS_LO16 = 6, R_MIPS_GPREL16 = 7, R_MIPS_LITERAL = 8, R_MIPS_GOT16 = 9,
  R_MIPS_PC16 = 10, R_MIPS_CALL16 = 11, R_MIPS_GPREL32 = 12, R_MIPS_UNUSED1 = 13,
  R_MIPS_UNUSED2 = 14, R_MIPS_UNUSED3 = 15, R_MIPS_SHIFT5 = 16, R_MIPS_SHIFT6 = 17,
  R_MIPS_64 = 18, R_MIPS_GOT_DISP = 19, R_MIPS_GOT_PAGE = 20, R_MIPS_GOT_OFST = 21,
  R_MIPS_GOT_HI16 = 22, R_MIPS_GOT_LO16 = 23, R_MIPS_SUB = 24, R_MIPS_INSERT_A = 25,
  R_MIPS_INSERT_B = 26, R_MIPS_DELETE = 27, R_MIPS_HIGHER = 28, R_MIPS_HIGHEST = 29,
  R_MIPS_CALL_HI16 = 30, R_MIPS_CALL_LO16 = 31, R_MIPS_SCN_DISP = 32, R_MIPS_REL16 = 33,
  R_MIPS_ADD_IMMEDIATE = 34, R_MIPS_PJUMP = 35, R_MIPS_RELGOT = 36, R_MIPS_JALR = 37,
  R_MIPS_max = 38,
  R_MIPS16_26 = 100, R_MIPS16_GPREL = 101, R_MIPS_PC32 = 248, R_MIPS_PC64 = 249,
  R_MIPS_GNU_REL16_S2 = 250, R_MIPS_GNU_REL_LO16 = 251, R_MIPS_GNU_REL_HI16 = 252,
  R_MIPS_GNU_VTINHERIT = 253, R_MIPS_GNU_VTENTRY = 254, R_MIPS_maxext = 255
};

using kelv_special_fn = kelv_reloc_status_type (*)(kelv *, arelent *, asymbol *, void *,
                                                   asection *, kelv *, char **);

kelv_reloc_status_type kelv_elf_generic_reloc(kelv *, arelent *, asymbol *, void *, asection *,
                                              kelv *, char **);
kelv_reloc_status_type _kelv_elf_rel_vtable_reloc_fn(kelv *, arelent *, asymbol *, void *,
                                                     asection *, kelv *, char **);

// Row of a table: type number and name; bytes 1, 2, 4 or 8.
constexpr reloc_howto_type mips_howto(unsigned int type, const char *name, unsigned int bytes,
                                      unsigned int bitsize, unsigned int rightshift, bool pc,
                                      complain_overflow complain, kelv_vma mask,
                                      kelv_special_fn fn, bool rel, unsigned int bitpos = 0) {
  int size = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 4;
  return {type, rightshift, size, bitsize, pc, bitpos, complain, fn, name, rel,
          rel ? mask : 0, mask, pc};
}

// Relocation numbers outside every table get this row: it applies nothing
// and makes the relocated-contents operation fail instead of guessing. Its
// takers report it with the file and the relocation (the readers refuse
// the table, a link the relocation).
extern reloc_howto_type elf_mips_unknown_howto;

// The type of a howto's special function.
using mips_special_function = kelv_reloc_status_type(kelv *, arelent *, asymbol *, void *,
                                                     asection *, kelv *, char **);

// Special functions (o32 family, n32 family, 64-bit family).
namespace mips_o32 {
mips_special_function generic_reloc;
mips_special_function hi16_reloc;
mips_special_function lo16_reloc;
mips_special_function got16_reloc;
mips_special_function gprel32_reloc;
mips_special_function mips32_64bit_reloc;
mips_special_function mips16_jump_reloc;
mips_special_function mips16_gprel_reloc;
}  // namespace mips_o32
namespace mips_n32 {
mips_special_function generic_reloc;
mips_special_function hi16_reloc;
mips_special_function lo16_reloc;
mips_special_function got16_reloc;
mips_special_function gprel16_reloc;
mips_special_function literal_reloc;
mips_special_function gprel32_reloc;
mips_special_function shift6_reloc;
mips_special_function mips16_jump_reloc;
mips_special_function mips16_gprel_reloc;
}  // namespace mips_n32
namespace mips_64 {
mips_special_function hi16_reloc;
mips_special_function got16_reloc;
mips_special_function gprel16_reloc;
mips_special_function literal_reloc;
mips_special_function gprel32_reloc;
mips_special_function shift6_reloc;
mips_special_function mips16_jump_reloc;
mips_special_function mips16_gprel_reloc;
}  // namespace mips_64

kelv_reloc_status_type _kelv_mips_elf32_gprel16_reloc(kelv *, arelent *, asymbol *, void *,
                                                      asection *, kelv *, char **);
kelv_reloc_status_type _kelv_mips_elf_gprel16_with_gp(kelv *abfd, asymbol *symbol,
                                                      arelent *reloc_entry,
                                                      asection *input_section, bool relocatable,
                                                      void *data, kelv_vma gp);

// Drops the pending HI16 records once a section's relocation pass is over;
// each one left is reported.
void _kelv_mips_elf_drop_pending_hi16();
// Process-wide relocation state back to its start values (tests).
void _kelv_mips_elf_reloc_reset_for_tests();

// Lookups by back end.
reloc_howto_type *mips_elf32_rtype_to_howto(unsigned int r_type, bool rela_p);
reloc_howto_type *mips_elf_n32_rtype_to_howto(unsigned int r_type, bool rela_p);
reloc_howto_type *mips_elf64_rtype_to_howto(unsigned int r_type, bool rela_p);
void mips_elf32_info_to_howto_rel(kelv *, arelent *, Elf_Internal_Rela *);
void mips_elf32_info_to_howto_rela(kelv *, arelent *, Elf_Internal_Rela *);
void mips_elf_n32_info_to_howto_rel(kelv *, arelent *, Elf_Internal_Rela *);
void mips_elf_n32_info_to_howto_rela(kelv *, arelent *, Elf_Internal_Rela *);
void mips_elf64_info_to_howto_rel(kelv *, arelent *, Elf_Internal_Rela *);
void mips_elf64_info_to_howto_rela(kelv *, arelent *, Elf_Internal_Rela *);
reloc_howto_type *mips_elf32_reloc_type_lookup(kelv *, kelv_reloc_code_real_type);
reloc_howto_type *mips_elf_n32_reloc_type_lookup(kelv *, kelv_reloc_code_real_type);
reloc_howto_type *mips_elf64_reloc_type_lookup(kelv *, kelv_reloc_code_real_type);

kelv_byte *_kelv_elf_mips_get_relocated_section_contents(kelv *abfd, kelv_link_info *link_info,
                                                         kelv_link_order *link_order,
                                                         kelv_byte *data, bool relocatable,
                                                         asymbol **symbols);

// 64-bit three-in-one relocation records.
long mips_elf64_get_reloc_upper_bound(kelv *, asection *);
long mips_elf64_get_dynamic_reloc_upper_bound(kelv *);
long mips_elf64_canonicalize_reloc(kelv *, asection *, arelent **, asymbol **);
long mips_elf64_canonicalize_dynamic_reloc(kelv *, arelent **, asymbol **);
kelv_boolean mips_elf64_slurp_reloc_table(kelv *, asection *, asymbol **, kelv_boolean);
void mips_elf64_be_swap_reloc_in(kelv *, const unsigned char *, Elf_Internal_Rela *);
void mips_elf64_be_swap_reloca_in(kelv *, const unsigned char *, Elf_Internal_Rela *);
void mips_elf64_be_swap_reloc_out(kelv *, const Elf_Internal_Rela *, unsigned char *);
void mips_elf64_be_swap_reloca_out(kelv *, const Elf_Internal_Rela *, unsigned char *);
void mips_elf64_write_relocs(kelv *abfd, asection *sec, void *data);

#endif
