// The o32 MIPS ELF back end: 32-bit files without the ABI2 header flag.
#include "elfxx-mips.h"

namespace {

// Tells the two IRIX-style vectors from the traditional ones by address, because the four share
// elf32_bed and nothing in it differs between them. The answer steers mips_elf32_object_p and
// mips_elf_sym_is_global below, so a further vector with IRIX behaviour has to be added here as
// well.
irix_compat_t elf32_mips_irix_compat(kelv *abfd) {
  if (abfd->xvec == &kelv_elf32_bigmips_vec || abfd->xvec == &kelv_elf32_littlemips_vec)
    return ict_irix5;
  return ict_none;
}

kelv_boolean mips_elf32_object_p(kelv *abfd) {
  // bad_symtab tells symbol readers that local symbols may not all stand before the global ones,
  // so the usual split of the table cannot be relied on.
  if (elf32_mips_irix_compat(abfd) != ict_none) elf_tdata(abfd)->bad_symtab = true;
  if ((elf_elfheader(abfd)->e_flags & EF_MIPS_ABI2) != 0) return false;  // an n32 file
  // Runs after the ABI2 test, so a refused file gets no architecture from its flags.
  _kelv_mips_elf_set_arch_from_flags(abfd);
  return true;
}

kelv_boolean mips_elf_sym_is_global(kelv *abfd, asymbol *sym) {
  // For the IRIX vectors whatever is not a section symbol counts as global, even a local one;
  // otherwise the binding flags or an undefined or common section decide.
  if (elf32_mips_irix_compat(abfd) != ict_none) return (sym->flags & KELV_SYM_SECTION_SYM) == 0;
  return (sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section);
}

constexpr elf_backend_data elf32_bed = {
    .arch = kelv_arch_mips,
    .elf_machine_code = EM_MIPS,
    .maxpagesize = 0x1000,
    .elf_info_to_howto = mips_elf32_info_to_howto_rela,
    .elf_info_to_howto_rel = mips_elf32_info_to_howto_rel,
    .elf_backend_sym_is_global = mips_elf_sym_is_global,
    .elf_backend_object_p = mips_elf32_object_p,
    .elf_backend_symbol_processing = _kelv_mips_elf_symbol_processing,
    .elf_backend_symbol_table_processing = nullptr,
    .elf_backend_section_from_shdr = _kelv_mips_elf_section_from_shdr,
    .elf_backend_section_flags = nullptr,
    .elf_backend_section_from_phdr = nullptr,
    .elf_backend_grok_prstatus = nullptr,
    .elf_backend_grok_psinfo = nullptr,
    .elf_backend_mips_irix_compat = elf32_mips_irix_compat,
    .elf_machine_alt1 = 0,
    .elf_machine_alt2 = 0,
    .s = &_kelv_elf32_size_info,
    .got_symbol_offset = 0,
    .got_header_size = 8,
    .plt_header_size = 0,
    .collect = 1,
    .type_change_ok = 1,
    .may_use_rel_p = 1,
    .may_use_rela_p = 0,
    .default_use_rela_p = 0,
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

// The last argument names the vector of the opposite byte order. Traditional pairs with
// traditional and IRIX with IRIX, so going from one to the other keeps the result of
// elf32_mips_irix_compat.
constinit const kelv_target kelv_elf32_tradlittlemips_vec = _kelv_mips_elf_vector(
    "elf32-tradlittlemips", KELV_ENDIAN_LITTLE, false, true, &elf32_bed, &kelv_elf32_tradbigmips_vec);
constinit const kelv_target kelv_elf32_tradbigmips_vec = _kelv_mips_elf_vector(
    "elf32-tradbigmips", KELV_ENDIAN_BIG, false, true, &elf32_bed, &kelv_elf32_tradlittlemips_vec);
constinit const kelv_target kelv_elf32_littlemips_vec = _kelv_mips_elf_vector(
    "elf32-littlemips", KELV_ENDIAN_LITTLE, false, true, &elf32_bed, &kelv_elf32_bigmips_vec);
constinit const kelv_target kelv_elf32_bigmips_vec = _kelv_mips_elf_vector(
    "elf32-bigmips", KELV_ENDIAN_BIG, false, true, &elf32_bed, &kelv_elf32_littlemips_vec);
