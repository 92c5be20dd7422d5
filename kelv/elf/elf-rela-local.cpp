// The value of a local symbol for a RELA relocation in a link: the place of
// the symbol in the output, and, for a section symbol of a merged section,
// an addend that points at the merged copy of the entity it named.
#include "elf/elf-kelv.h"
#include "link/sections-link.h"

kelv_vma _kelv_elf_rela_local_sym(kelv *abfd, Elf_Internal_Sym *sym, asection *sec,
                                  Elf_Internal_Rela *rel) {
  kelv_vma relocation = sec->output_section->vma + sec->output_offset + sym->st_value;
  if ((sec->flags & KELV_SEC_MERGE) != 0 && elf_st_type(sym->st_info) == STT_SECTION &&
      sec->sec_info_type == ELF_INFO_TYPE_MERGE) {
    asection *msec = sec;
    rel->r_addend = _kelv_merged_section_offset(abfd, &msec, elf_section_data(sec)->sec_info,
                                                sym->st_value + rel->r_addend, 0) -
                    relocation;
    rel->r_addend += msec->output_section->vma + msec->output_offset;
  }
  return relocation;
}
