// Relocation-info splits and the reading helpers shared by the ELF symbol
// and relocation readers.
#ifndef KELV_ELF_SYMTAB_H
#define KELV_ELF_SYMTAB_H

#include "elf/elf-kelv.h"

// The r_info split by class: ELF64 keeps the symbol index in the high 32
// bits and the type in the low 32, ELF32 the index above an 8-bit type.
inline kelv_vma elf_r_sym(bool elf64, kelv_vma info) { return elf64 ? info >> 32 : info >> 8; }
inline unsigned int elf_r_type(bool elf64, kelv_vma info) {
  return static_cast<unsigned int>(elf64 ? info & 0xffffffff : info & 0xff);
}
inline kelv_vma elf_r_info(bool elf64, kelv_vma sym, kelv_vma type) {
  return elf64 ? (sym << 32) | (type & 0xffffffff) : (sym << 8) | (type & 0xff);
}
inline kelv_vma elf_r_sym(const elf_size_info *s, kelv_vma info) {
  return elf_r_sym(s->elfclass == ELFCLASS64, info);
}
inline unsigned int elf_r_type(const elf_size_info *s, kelv_vma info) {
  return elf_r_type(s->elfclass == ELFCLASS64, info);
}
inline kelv_vma elf_r_info(const elf_size_info *s, kelv_vma sym, kelv_vma type) {
  return elf_r_info(s->elfclass == ELFCLASS64, sym, type);
}

// Reads a whole relocation table into a heap buffer after checking that it
// lies in the file; NULL with the error set otherwise.
unsigned char *_kelv_elf_read_reloc_table(kelv *abfd, const Elf_Internal_Shdr *hdr);
// Record count of a relocation table whose entry size must be one of the
// given sizes; false (bad value) for any other size, 0 included.
bool _kelv_elf_reloc_table_count(const Elf_Internal_Shdr *hdr, unsigned int relsize,
                                 unsigned int relasize, kelv_size_type *count);
// The canonical symbol slot for symbol index `idx` of a relocation (0: the
// absolute section's symbol; out of range: reported, absolute; a section
// symbol: its section's own symbol).
asymbol **_kelv_elf_reloc_symbol(kelv *abfd, asection *asect, asymbol **symbols,
                                 kelv_vma idx, kelv_size_type symcount, kelv_size_type i);
// A relocation of a type its back end does not know: reported with its
// file and place, and left without a howto, so that reading its table
// fails (a canonical record of another type would be copied as that type).
void _kelv_elf_refuse_reloc_type(kelv *abfd, arelent *relent, unsigned int r_type, kelv_vma r_offset);

#endif
