// The 64-bit MIPS ELF back end.
#include "elfxx-mips.h"

namespace {

// Picks IRIX 6 behaviour by the vector's address, because the four vectors share elf64_bed and
// cannot be told apart through it. In this back end mips_elf64_object_p uses the answer to mark
// the symbol table, and the back-end table also publishes the function as a hook.
irix_compat_t elf64_mips_irix_compat(kelv *abfd) {
  if (abfd->xvec == &kelv_elf64_bigmips_vec || abfd->xvec == &kelv_elf64_littlemips_vec)
    return ict_irix6;
  return ict_none;
}

// Accepts whatever file reaches it: unlike its 32-bit counterpart it tests no header flag, and it
// returns true once the architecture has been taken from the flags.
kelv_boolean mips_elf64_object_p(kelv *abfd) {
  // As in the 32-bit back end, the mark says that local symbols may be mixed with global ones.
  if (elf64_mips_irix_compat(abfd) != ict_none) elf_tdata(abfd)->bad_symtab = true;
  _kelv_mips_elf_set_arch_from_flags(abfd);
  return true;
}

// The ELF64 sizes with three internal relocations per external record; the
// relocation writer is not part of the library yet.
constexpr elf_size_info mips_elf64_size_info = {
    64, 56, 64, 16, 24, 24, 16, 13, 4, 3, 64, 3, ELFCLASS64, EV_CURRENT,
    kelv_elf64_write_out_phdrs, kelv_elf64_write_shdrs_and_ehdr, nullptr,
    kelv_elf64_swap_symbol_in, kelv_elf64_swap_symbol_out,
    mips_elf64_slurp_reloc_table, kelv_elf64_slurp_symbol_table,
    kelv_elf64_swap_dyn_in, kelv_elf64_swap_dyn_out,
    mips_elf64_be_swap_reloc_in, mips_elf64_be_swap_reloc_out,
    mips_elf64_be_swap_reloca_in, mips_elf64_be_swap_reloca_out,
};

// Both relocation forms are allowed and RELA is the default, where the 32-bit table allows REL
// alone. The size table is the local one above because one external record yields three internal
// relocations, so loops over relocations must count in threes.
constexpr elf_backend_data elf64_bed = {
    .arch = kelv_arch_mips,
    .elf_machine_code = EM_MIPS,
    .maxpagesize = 0x1000,
    .elf_info_to_howto = mips_elf64_info_to_howto_rela,
    .elf_info_to_howto_rel = mips_elf64_info_to_howto_rel,
    .elf_backend_sym_is_global = nullptr,
    .elf_backend_object_p = mips_elf64_object_p,
    .elf_backend_symbol_processing = _kelv_mips_elf_symbol_processing,
    .elf_backend_symbol_table_processing = nullptr,
    .elf_backend_section_from_shdr = _kelv_mips_elf_section_from_shdr,
    .elf_backend_section_flags = nullptr,
    .elf_backend_section_from_phdr = nullptr,
    .elf_backend_grok_prstatus = nullptr,
    .elf_backend_grok_psinfo = nullptr,
    .elf_backend_mips_irix_compat = elf64_mips_irix_compat,
    .elf_machine_alt1 = 0,
    .elf_machine_alt2 = 0,
    .s = &mips_elf64_size_info,
    .got_symbol_offset = 0,
    .got_header_size = 8,
    .plt_header_size = 0,
    .collect = 1,
    .type_change_ok = 1,
    .may_use_rel_p = 1,
    .may_use_rela_p = 1,
    .default_use_rela_p = 1,
    .rela_normal = 0,
    .sign_extend_vma = 0,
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

// Each vector names its partner of the opposite byte order and the same IRIX behaviour, so
// switching byte order does not change the result of elf64_mips_irix_compat.
constinit const kelv_target kelv_elf64_tradlittlemips_vec = _kelv_mips_elf_vector(
    "elf64-tradlittlemips", KELV_ENDIAN_LITTLE, true, false, &elf64_bed,
    &kelv_elf64_tradbigmips_vec);
constinit const kelv_target kelv_elf64_tradbigmips_vec = _kelv_mips_elf_vector(
    "elf64-tradbigmips", KELV_ENDIAN_BIG, true, false, &elf64_bed,
    &kelv_elf64_tradlittlemips_vec);
constinit const kelv_target kelv_elf64_littlemips_vec = _kelv_mips_elf_vector(
    "elf64-littlemips", KELV_ENDIAN_LITTLE, true, false, &elf64_bed, &kelv_elf64_bigmips_vec);
constinit const kelv_target kelv_elf64_bigmips_vec = _kelv_mips_elf_vector(
    "elf64-bigmips", KELV_ENDIAN_BIG, true, false, &elf64_bed, &kelv_elf64_littlemips_vec);
