// The n32 MIPS ELF back end: 32-bit files with the ABI2 header flag.
#include "mips/elfxx-mips.h"

namespace {

// Describes n32 to the linker with the same scheme of four vectors over one backend table, where
// the vector's address decides the IRIX 6 answer. That answer steers both the symbol table mark
// and the test for global symbols.
irix_compat_t elf_n32_mips_irix_compat(kelv *abfd) {
  if (abfd->xvec == &kelv_elf32_nbigmips_vec || abfd->xvec == &kelv_elf32_nlittlemips_vec)
    return ict_irix6;
  return ict_none;
}

kelv_boolean mips_elf_n32_object_p(kelv *abfd) {
  if (elf_n32_mips_irix_compat(abfd) != ict_none) elf_tdata(abfd)->bad_symtab = true;
  _kelv_mips_elf_set_arch_from_flags(abfd);
  // An o32 file is 32-bit ELF too, so the header flag has to tell them apart; without it the file
  // is refused, though its mark and architecture are already set.
  return (elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0;
}

kelv_boolean mips_elf_sym_is_global(kelv *abfd, asymbol *sym) {
  // In an IRIX 6 file everything but a section symbol counts as global, even one with neither the
  // global nor the weak flag.
  if (elf_n32_mips_irix_compat(abfd) != ict_none) return (sym->flags & KELV_SYM_SECTION_SYM) == 0;
  // Undefined and common symbols count as global here even when neither flag is set.
  return (sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section);
}

constexpr elf_backend_data elf32_bed = _kelv_mips_elf_backend_data({
    .info_to_howto = mips_elf_n32_info_to_howto_rela,
    .info_to_howto_rel = mips_elf_n32_info_to_howto_rel,
    .sym_is_global = mips_elf_sym_is_global,
    .object_p = mips_elf_n32_object_p,
    .irix_compat = elf_n32_mips_irix_compat,
    .grok_prstatus = elf_n32_mips_grok_prstatus,
    .grok_psinfo = elf32_mips_grok_psinfo,
    .s = &_kelv_elf32_size_info,
    .use_rela = true,
    .sign_extend_vma = true,
    .write_section = _kelv_mips_elf_write_section,
});

}  // namespace

// Each vector's last argument must stay its opposite-endian twin of the same flavour.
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
