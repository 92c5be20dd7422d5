// The o32 MIPS ELF back end: 32-bit files without the ABI2 header flag.
#include "mips/elfxx-mips.h"

namespace {

// Tells the variants apart by the address of the vector alone: the plain big and little vectors
// count as IRIX 5, the two trad vectors do not.
irix_compat_t elf32_mips_irix_compat(kelv *abfd) {
  if (abfd->xvec == &kelv_elf32_bigmips_vec || abfd->xvec == &kelv_elf32_littlemips_vec)
    return ict_irix5;
  return ict_none;
}

// Refuses n32 files, which are 32-bit too, so that their own vector can claim them; the
// architecture is set only for a file that is kept.
kelv_boolean mips_elf32_object_p(kelv *abfd) {
  if (elf32_mips_irix_compat(abfd) != ict_none) elf_tdata(abfd)->bad_symtab = true;
  if ((elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0) return false;  // an n32 file
  _kelv_mips_elf_set_arch_from_flags(abfd);
  return true;
}

// Under the IRIX-compatible vectors every symbol except a section symbol counts as global, even
// one with local binding. Otherwise global and weak symbols count, as do undefined and common ones
// whatever their flags.
kelv_boolean mips_elf_sym_is_global(kelv *abfd, asymbol *sym) {
  if (elf32_mips_irix_compat(abfd) != ict_none) return (sym->flags & KELV_SYM_SECTION_SYM) == 0;
  return (sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section);
}

// All four vectors share this record, so code that must tell them apart has to go through
// irix_compat.
constexpr elf_backend_data elf32_bed = _kelv_mips_elf_backend_data({
    .info_to_howto = mips_elf32_info_to_howto_rela,
    .info_to_howto_rel = mips_elf32_info_to_howto_rel,
    .sym_is_global = mips_elf_sym_is_global,
    .object_p = mips_elf32_object_p,
    .irix_compat = elf32_mips_irix_compat,
    .grok_prstatus = elf32_mips_grok_prstatus,
    .grok_psinfo = elf32_mips_grok_psinfo,
    .s = &_kelv_elf32_size_info,
    .use_rela = false,
    .sign_extend_vma = true,
});

}  // namespace

// Alternatives pair the two byte orders within one variant: trad with trad, plain with plain.
constinit const kelv_target kelv_elf32_tradlittlemips_vec = _kelv_mips_elf_vector(
    "elf32-tradlittlemips", KELV_ENDIAN_LITTLE, false, true, &elf32_bed, &kelv_elf32_tradbigmips_vec);
constinit const kelv_target kelv_elf32_tradbigmips_vec = _kelv_mips_elf_vector(
    "elf32-tradbigmips", KELV_ENDIAN_BIG, false, true, &elf32_bed, &kelv_elf32_tradlittlemips_vec);
constinit const kelv_target kelv_elf32_littlemips_vec = _kelv_mips_elf_vector(
    "elf32-littlemips", KELV_ENDIAN_LITTLE, false, true, &elf32_bed, &kelv_elf32_bigmips_vec);
constinit const kelv_target kelv_elf32_bigmips_vec = _kelv_mips_elf_vector(
    "elf32-bigmips", KELV_ENDIAN_BIG, false, true, &elf32_bed, &kelv_elf32_littlemips_vec);
