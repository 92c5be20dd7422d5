// Small ELF link hooks: symbols-only inputs.
#include "elflink/elf-link.h"

void _kelv_elf_link_just_syms(asection *sec, kelv_link_info *info) {
  sec->output_section = &kelv_abs_section;
  sec->output_offset = sec->vma;
  if (is_elf_hash_table(info)) sec->sec_info_type = ELF_INFO_TYPE_JUST_SYMS;
}
