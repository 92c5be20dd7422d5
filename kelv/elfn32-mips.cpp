// The n32 MIPS ELF back end: 32-bit files with the ABI2 header flag.
#include "elfxx-mips.h"

namespace {

// Describes one ELF back end and shares it among four target vectors, a big- and little-endian
// pair of each of two kinds. The shared table cannot tell which kind a file uses, so this function
// compares the file's xvec pointer with the nbigmips and nlittlemips vectors and answers ict_irix6
// for those two alone. The recognition hook and the global-symbol hook both ask it and change
// their behaviour accordingly.
irix_compat_t elf_n32_mips_irix_compat(kelv *abfd) {
  if (abfd->xvec == &kelv_elf32_nbigmips_vec || abfd->xvec == &kelv_elf32_nlittlemips_vec)
    return ict_irix6;
  return ict_none;
}

// The flag test comes last, so bad_symtab and the architecture may already be set on abfd when a
// file without EF_MIPS_ABI2 is refused.
kelv_boolean mips_elf_n32_object_p(kelv *abfd) {
  if (elf_n32_mips_irix_compat(abfd) != ict_none) elf_tdata(abfd)->bad_symtab = true;
  _kelv_mips_elf_set_arch_from_flags(abfd);
  return (elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0;
}

kelv_boolean mips_elf_sym_is_global(kelv *abfd, asymbol *sym) {
  // For these vectors any symbol that is not a section symbol counts as global, even one with
  // neither the global nor the weak flag.
  if (elf_n32_mips_irix_compat(abfd) != ict_none) return (sym->flags & KELV_SYM_SECTION_SYM) == 0;
  return (sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section);
}

constexpr elf_backend_data elf32_bed = {
    .arch = kelv_arch_mips,
    .elf_machine_code = EM_MIPS,
    .maxpagesize = 0x1000,
    .elf_info_to_howto = mips_elf_n32_info_to_howto_rela,
    .elf_info_to_howto_rel = mips_elf_n32_info_to_howto_rel,
    .elf_backend_sym_is_global = mips_elf_sym_is_global,
    .elf_backend_object_p = mips_elf_n32_object_p,
    .elf_backend_symbol_processing = _kelv_mips_elf_symbol_processing,
    .elf_backend_symbol_table_processing = nullptr,
    .elf_backend_section_from_shdr = _kelv_mips_elf_section_from_shdr,
    .elf_backend_section_flags = nullptr,
    .elf_backend_section_from_phdr = nullptr,
    .elf_backend_grok_prstatus = nullptr,
    .elf_backend_grok_psinfo = nullptr,
    .elf_backend_mips_irix_compat = elf_n32_mips_irix_compat,
    .elf_machine_alt1 = 0,
    .elf_machine_alt2 = 0,
    .s = &_kelv_elf32_size_info,
    .got_symbol_offset = 0,
    .got_header_size = 8,
    .plt_header_size = 0,
    .collect = 1,
    .type_change_ok = 1,
    .may_use_rel_p = 1,
    .may_use_rela_p = 1,
    .default_use_rela_p = 1,
    .rela_normal = 0,
    .sign_extend_vma = 1,
    .want_got_plt = 0,
    .plt_readonly = 0,
    .want_plt_sym = 0,
    .plt_not_loaded = 0,
    .plt_alignment = 2,
    .can_gc_sections = 1,
    .can_refcount = 0,
    .want_got_sym = 1,
    .want_dynbss = 1,
    .want_p_paddr_set_to_zero = 0,
};

}  // namespace

// The last argument is the same format in the other byte order, so the two vectors of a pair must
// name each other.
constinit const kelv_target kelv_elf32_ntradlittlemips_vec = _kelv_mips_elf_vector(
    "elf32-ntradlittlemips", KELV_ENDIAN_LITTLE, false, false, &elf32_bed,
    &kelv_elf32_ntradbigmips_vec);
constinit const kelv_target kelv_elf32_ntradbigmips_vec = _kelv_mips_elf_vector(
    "elf32-ntradbigmips", KELV_ENDIAN_BIG, false, false, &elf32_bed,
    &kelv_elf32_ntradlittlemips_vec);
constinit const kelv_target kelv_elf32_nlittlemips_vec = _kelv_mips_elf_vector(
    "elf32-nlittlemips", KELV_ENDIAN_LITTLE, false, false, &elf32_bed, &kelv_elf32_nbigmips_vec);
constinit const kelv_target kelv_elf32_nbigmips_vec = _kelv_mips_elf_vector(
    "elf32-nbigmips", KELV_ENDIAN_BIG, false, false, &elf32_bed, &kelv_elf32_nlittlemips_vec);
