// Small ELF link operations: symbols-only inputs, the merging of mergeable
// sections, symbols and local values that move with merged sections, and the
// output offset of a place in an edited section.
#include "core/libkelv.h"
#include "elflink/elf-link.h"
#include "link/sections-link.h"

// Places symbols and offsets whose input section is not simply copied to the output, choosing by
// the section's sec_info_type. Merging has to run first: its hook clears the type of a dropped
// section, so the symbol and local-value functions then pass that section over. They hand the rest
// to the merger, which maps an old offset to a new one and gets the section by address.
void _kelv_elf_link_just_syms(asection *sec, kelv_link_info *info) {
  sec->output_section = &kelv_abs_section;
  // Offset plus symbol value gives back the input address: vma 0x1000 and value 0x20 make 0x1020.
  sec->output_offset = sec->vma;
  if (is_elf_hash_table(info)) sec->sec_info_type = ELF_INFO_TYPE_JUST_SYMS;
}

namespace {

// The merger forgets a merged section it dropped.
void merge_sections_remove_hook(kelv *, asection *sec) {
  KELV_ASSERT(sec->sec_info_type == ELF_INFO_TYPE_MERGE, "elf", 984);
  sec->sec_info_type = ELF_INFO_TYPE_NONE;
}

}  // namespace

kelv_boolean _kelv_elf_merge_sections(kelv *abfd, kelv_link_info *info) {
  if (!is_elf_hash_table(info)) return false;
  elf_link_hash_table *htab = elf_hash_table(info);
  if (htab->merge_info != nullptr)
    _kelv_merge_sections(abfd, htab->merge_info, merge_sections_remove_hook);
  return true;
}

bool _kelv_elf_link_sec_merge_syms(elf_link_hash_entry *h, kelv *output) {
  if (h->root.type == kelv_link_hash_warning)
    h = reinterpret_cast<elf_link_hash_entry *>(h->root.u.i.link);
  // The flag alone is not enough, because a section the merger dropped can still carry it.
  if ((h->root.type == kelv_link_hash_defined || h->root.type == kelv_link_hash_defweak) &&
      (h->root.u.def.section->flags & KELV_SEC_MERGE) != 0 &&
      h->root.u.def.section->sec_info_type == ELF_INFO_TYPE_MERGE) {
    asection *sec = h->root.u.def.section;
    void *secinfo = elf_section_data(sec)->sec_info;
    h->root.u.def.value =
        _kelv_merged_section_offset(output, &h->root.u.def.section, secinfo, h->root.u.def.value, 0);
  }
  return true;
}

kelv_vma _kelv_elf_rel_local_sym(kelv *abfd, Elf_Internal_Sym *sym, asection **psec,
                                 kelv_vma addend) {
  asection *sec = *psec;
  if (sec->sec_info_type != ELF_INFO_TYPE_MERGE) return sym->st_value + addend;
  // The addend goes in before the mapping, since merged pieces move separately: value 8 with
  // addend 4 asks where offset 12 went.
  return _kelv_merged_section_offset(abfd, psec, elf_section_data(sec)->sec_info,
                                     sym->st_value + addend, 0);
}

kelv_vma _kelv_elf_section_offset(kelv *abfd, kelv_link_info *info, asection *sec,
                                  kelv_vma offset) {
  switch (sec->sec_info_type) {
    case ELF_INFO_TYPE_STABS:
      return _kelv_stab_section_offset(abfd, &elf_hash_table(info)->stab_info, sec,
                                       &elf_section_data(sec)->sec_info, offset);
    case ELF_INFO_TYPE_EH_FRAME:
      return _kelv_elf_eh_frame_section_offset(abfd, sec, offset);
    default:
      return offset;
  }
}
