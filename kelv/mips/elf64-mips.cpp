// The 64-bit MIPS ELF back end.
#include "elflink/elf-link.h"
#include "mips/elfxx-mips.h"

namespace {

// Describes 64-bit MIPS ELF to the linker through four target vectors, a little and a big endian
// one for each of two flavours, which all share one backend table. Because the table is shared,
// its hooks can tell the flavours apart only by comparing the address of the file's vector. The
// object hook uses that answer to mark the symbol table, and the dynamic relocation code asks it
// of the output file.
irix_compat_t elf64_mips_irix_compat(kelv *abfd) {
  if (abfd->xvec == &kelv_elf64_bigmips_vec || abfd->xvec == &kelv_elf64_littlemips_vec)
    return ict_irix6;
  return ict_none;
}

kelv_boolean mips_elf64_object_p(kelv *abfd) {
  if (elf64_mips_irix_compat(abfd) != ict_none) elf_tdata(abfd)->bad_symtab = true;
  _kelv_mips_elf_set_arch_from_flags(abfd);
  // Nothing here rejects a file, so whatever reaches this hook is accepted.
  return true;
}

// The ELF64 sizes with three internal relocations per external record.
constexpr elf_size_info mips_elf64_size_info = {
    64, 56, 64, 16, 24, 24, 16, 13, 4, 3, 64, 3, ELFCLASS64, EV_CURRENT,
    kelv_elf64_write_out_phdrs, kelv_elf64_write_shdrs_and_ehdr, mips_elf64_write_relocs,
    kelv_elf64_swap_symbol_in, kelv_elf64_swap_symbol_out,
    mips_elf64_slurp_reloc_table, kelv_elf64_slurp_symbol_table,
    kelv_elf64_swap_dyn_in, kelv_elf64_swap_dyn_out,
    mips_elf64_be_swap_reloc_in, mips_elf64_be_swap_reloc_out,
    mips_elf64_be_swap_reloca_in, mips_elf64_be_swap_reloca_out,
};

// Through .s the relocation code scales its record count, so a section with 2 external relocations
// is walked as 6 internal ones.
constexpr elf_backend_data elf64_bed = _kelv_mips_elf_backend_data({
    .info_to_howto = mips_elf64_info_to_howto_rela,
    .info_to_howto_rel = mips_elf64_info_to_howto_rel,
    .sym_is_global = nullptr,
    .object_p = mips_elf64_object_p,
    .irix_compat = elf64_mips_irix_compat,
    .grok_prstatus = elf64_mips_grok_prstatus,
    .grok_psinfo = elf64_mips_grok_psinfo,
    .s = &mips_elf64_size_info,
    .use_rela = true,
    .sign_extend_vma = false,
    .write_section = _kelv_mips_elf_write_section,
    .copy_indirect = _kelv_elf_link_hash_copy_indirect,
});

}  // namespace

// The last argument is the same flavour in the other byte order, so the vectors refer to each
// other in pairs.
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
