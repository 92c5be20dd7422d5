// The generic ELF vectors: ELF files of any machine that no listed back end
// claims, read with no machine knowledge.
#include "elf/elf-kelv.h"
#include "elf/elf-symtab.h"

namespace {

// The relocations of a generic file get this placeholder. It stands for
// type 0 alone: the generic vectors know no other type, and a relocation
// of one is refused, as a copy would write it as type 0.
reloc_howto_type dummy_howto = {0, 0, 0, 0, false, 0, complain_overflow_dont, nullptr,
                                "UNKNOWN", false, 0, 0, false};

// The howto is set before the type is looked at, so a refused relocation has one as well.
// Relocations all share the one writable dummy_howto, so a change made through one of them shows
// in the others.
void elf_generic_info_to_howto(kelv *abfd, arelent *cache_ptr, Elf_Internal_Rela *dst) {
  cache_ptr->howto = &dummy_howto;
  // The size record is needed because the classes split r_info differently: the type is the low 8
  // bits in ELF32 and the low 32 bits in ELF64.
  unsigned int r_type = elf_r_type(get_elf_backend_data(abfd)->s, dst->r_info);
  if (r_type != 0) _kelv_elf_refuse_reloc_type(abfd, cache_ptr, r_type, dst->r_offset);
}

// Records without an addend of their own take the same path, as the placeholder does not depend on
// where the addend is kept.
void elf_generic_info_to_howto_rel(kelv *abfd, arelent *cache_ptr, Elf_Internal_Rela *dst) {
  elf_generic_info_to_howto(abfd, cache_ptr, dst);
}

// Without relocation knowledge a generic input can be linked only when it
// has no relocations.
template <bool elf64> bool generic_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  // The whole section list is checked before the class's symbol reader runs, so a file refused
  // here has added no symbols to the link.
  for (asection *o = abfd->sections; o != nullptr; o = o->next)
    if ((o->flags & KELV_SEC_RELOC) != 0) {
      _kelv_error_handler(kelv_msg("%s: Relocations in generic ELF (EM: %d)"),
                          kelv_archive_filename(abfd),
                          static_cast<int>(elf_elfheader(abfd)->e_machine));
      // The message is only text; the error code is what a caller can query after the false
      // return.
      kelv_set_error(kelv_error_wrong_format);
      return false;
    }
  return elf64 ? kelv_elf64_kelv_link_add_symbols(abfd, info)
               : kelv_elf32_kelv_link_add_symbols(abfd, info);
}
bool elf32_generic_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  return generic_link_add_symbols<false>(abfd, info);
}
bool elf64_generic_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  return generic_link_add_symbols<true>(abfd, info);
}

// The generic vectors link with the library's generic hash table.
constexpr kelv_target generic_vector(const char *name, kelv_endian order, bool elf64,
                                     const elf_backend_data *bed, const kelv_target *alternative) {
  // The full ELF vector comes first and the slots below are replaced afterwards; in the other
  // order it would overwrite them. Its hash table creator is already the generic one, which the
  // final link set here has to match. Slots not replaced, such as section garbage collection, stay
  // the ELF ones.
  kelv_target t = _kelv_elf_vector(name, order, elf64, bed, alternative);
  t._kelv_link_add_symbols = elf64 ? elf64_generic_link_add_symbols : elf32_generic_link_add_symbols;
  t._kelv_final_link = _kelv_generic_final_link;
  t._kelv_link_split_section = _kelv_generic_link_split_section;
  return t;
}

constexpr elf_backend_data generic_bed(const elf_size_info *s) {
  // Hooks not listed keep the null defaults of elf_backend_data, and the listed ones must follow
  // its declaration order. A maxpagesize of 1 makes rounding to a page do nothing, so when a
  // segment is rebuilt for a generic output, a section ending at 0x1010 and the next at 0x1020
  // land in separate map entries. With all three machine codes 0, elf_alt_mach_code returns false
  // for each alternative.
  return {
      .arch = kelv_arch_unknown,
      .elf_machine_code = EM_NONE,
      .maxpagesize = 1,
      .elf_info_to_howto = elf_generic_info_to_howto,
      .elf_info_to_howto_rel = elf_generic_info_to_howto_rel,
      .elf_backend_sym_is_global = nullptr,
      .elf_backend_object_p = nullptr,
      .elf_backend_symbol_processing = nullptr,
      .elf_backend_symbol_table_processing = nullptr,
      .elf_backend_section_from_shdr = nullptr,
      .elf_backend_section_flags = nullptr,
      .elf_backend_section_from_phdr = nullptr,
      .elf_backend_grok_prstatus = nullptr,
      .elf_backend_grok_psinfo = nullptr,
      .elf_backend_sprintf_vma = _kelv_elf_sprintf_vma,
      .elf_backend_fprintf_vma = _kelv_elf_fprintf_vma,
      .elf_backend_reloc_type_class = _kelv_elf_reloc_type_class,
      .elf_backend_mips_irix_compat = nullptr,
      .elf_backend_kelv_from_remote_memory = _kelv_elf_kelv_from_remote_memory,
      .elf_machine_alt1 = 0,
      .elf_machine_alt2 = 0,
      .s = s,
      .got_symbol_offset = 0,
      .got_header_size = 0,
      .plt_header_size = 0,
      .collect = 0,
      .type_change_ok = 0,
      .may_use_rel_p = 0,
      .may_use_rela_p = 1,
      .default_use_rela_p = 1,
      .rela_normal = 0,
      .sign_extend_vma = 0,
      .want_got_plt = 0,
      .plt_readonly = 0,
      .want_plt_sym = 0,
      .plt_not_loaded = 0,
      .plt_alignment = 2,
      .can_gc_sections = 0,
      .can_refcount = 0,
      .want_got_sym = 1,
      .want_dynbss = 1,
      .want_p_paddr_set_to_zero = 0,
  };
}

// The vectors keep pointers to these two records, so they need static storage. Byte order is not
// part of them, which lets the little and big vectors of a class share one.
constexpr elf_backend_data elf32_bed = generic_bed(&_kelv_elf32_size_info);
constexpr elf_backend_data elf64_bed = generic_bed(&_kelv_elf64_size_info);

}  // namespace

// Each vector of a pair names the other as its alternative target. The big one can be used before
// its definition because elf-kelv.h declares it and only its address is taken; constinit ensures
// that neither depends on start-up order.
constinit const kelv_target kelv_elf64_little_generic_vec = generic_vector(
    "elf64-little", KELV_ENDIAN_LITTLE, true, &elf64_bed, &kelv_elf64_big_generic_vec);
constinit const kelv_target kelv_elf64_big_generic_vec = generic_vector(
    "elf64-big", KELV_ENDIAN_BIG, true, &elf64_bed, &kelv_elf64_little_generic_vec);
// The false argument and elf32_bed must agree: the first picks the 32-bit functions, the second
// the 32-bit record sizes.
constinit const kelv_target kelv_elf32_little_generic_vec = generic_vector(
    "elf32-little", KELV_ENDIAN_LITTLE, false, &elf32_bed, &kelv_elf32_big_generic_vec);
constinit const kelv_target kelv_elf32_big_generic_vec = generic_vector(
    "elf32-big", KELV_ENDIAN_BIG, false, &elf32_bed, &kelv_elf32_little_generic_vec);
