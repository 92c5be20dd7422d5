// The MIPS ELF back-end hooks shared by the o32, n32 and 64-bit units.
#ifndef KELV_ELFXX_MIPS_H
#define KELV_ELFXX_MIPS_H

#include "elf/elf-kelv.h"
#include "mips/elf-mips-common.h"
#include "mips/elfxx-mips-reloc.h"

// The MIPS ELF target vectors (elf32-mips.cpp, elfn32-mips.cpp,
// elf64-mips.cpp).
extern const kelv_target kelv_elf32_tradlittlemips_vec, kelv_elf32_tradbigmips_vec;
// A const object at namespace scope has internal linkage in C++, so the unit that defines one of
// these vectors has to see its extern declaration first, or other units could not link to it. The
// declarations also let one vector take the address of another that is defined later, as the
// alternative argument of _kelv_mips_elf_vector needs.
extern const kelv_target kelv_elf32_littlemips_vec, kelv_elf32_bigmips_vec;
extern const kelv_target kelv_elf32_ntradlittlemips_vec, kelv_elf32_ntradbigmips_vec;
extern const kelv_target kelv_elf32_nlittlemips_vec, kelv_elf32_nbigmips_vec;
extern const kelv_target kelv_elf64_tradlittlemips_vec, kelv_elf64_tradbigmips_vec;
extern const kelv_target kelv_elf64_littlemips_vec, kelv_elf64_bigmips_vec;

// The per-section record of every MIPS ELF section.
struct _mips_elf_section_data {
  // Stands first, so the address of the whole record is also the address of its generic ELF part.
  kelv_elf_section_data elf;
  // The two pointers share storage and no tag says which one is live. Storing one destroys the
  // other, so code that reads either must know from the section itself which was stored.
  union {
    void *got_info;
    kelv_byte *tdata;
  } u;
};

// MIPS ELF records read from special sections.
struct Elf32_RegInfo {
  // The fields add up to 4 + 4 * 4 + 4 = 24 bytes, the size of the record in the file.
  uint32_t ri_gprmask;
  uint32_t ri_cprmask[4];
  // Signed, so a value with bit 31 set is negative and widening it fills the high half with ones:
  // 0x80001000 becomes 0xffffffff80001000 as a 64-bit address.
  int32_t ri_gp_value;
};

struct Elf64_Internal_RegInfo {
  uint32_t ri_gprmask;
  // Brings the words before ri_gp_value to 4 + 4 + 16 = 24 bytes, a multiple of eight, so the
  // 64-bit value is naturally aligned and the record takes 32 bytes.
  uint32_t ri_pad;
  uint32_t ri_cprmask[4];
  kelv_vma ri_gp_value;
};

// Only the fixed head of an option, 1 + 1 + 2 + 4 = 8 bytes. The size field counts the whole
// descriptor including this head, so the payload is size - 8 bytes and the next option starts size
// bytes on: a 64-bit register record gives 8 + 32 = 40. A walk over the options cannot advance on
// a size of zero.
struct Elf_Internal_Options {
  unsigned char kind;
  unsigned char size;
  uint16_t section;
  uint32_t info;
};

// Both views are two 32-bit words in the same places, and nothing in the words tells them apart.
// Position does: the first record of a table is the header and the later ones are entries.
union Elf32_gptab {
  struct {
    uint32_t gt_current_g_value;
    uint32_t gt_unused;
  } gt_header;
  struct {
    uint32_t gt_g_value;
    uint32_t gt_bytes;
  } gt_entry;
};

// These constants count bytes in the file, so they are what section contents are stepped through
// and sized with, whatever padding the host gives its own structs.
constexpr std::size_t sizeof_Elf32_External_RegInfo = 24;
constexpr std::size_t sizeof_Elf64_External_RegInfo = 32;
constexpr std::size_t sizeof_Elf_External_Options = 8;
constexpr std::size_t sizeof_Elf32_External_gptab = 8;

// In all the swap functions the source comes before the destination, and const marks the source.
// No length is passed, so the caller must make sure that the byte buffer holds a full external
// record, here 24 bytes, before the call.
void kelv_mips_elf32_swap_reginfo_in(kelv *, const unsigned char *, Elf32_RegInfo *);
void kelv_mips_elf32_swap_reginfo_out(kelv *, const Elf32_RegInfo *, unsigned char *);
void kelv_mips_elf64_swap_reginfo_in(kelv *, const unsigned char *, Elf64_Internal_RegInfo *);
void kelv_mips_elf64_swap_reginfo_out(kelv *, const Elf64_Internal_RegInfo *, unsigned char *);
void kelv_mips_elf_swap_options_in(kelv *, const unsigned char *, Elf_Internal_Options *);
void kelv_mips_elf_swap_options_out(kelv *, const Elf_Internal_Options *, unsigned char *);
void kelv_mips_elf32_swap_gptab_in(kelv *, const unsigned char *, Elf32_gptab *);
void kelv_mips_elf32_swap_gptab_out(kelv *, const Elf32_gptab *, unsigned char *);

// Takes the flags by value instead of a file, so a caller can ask about flags that are not stored
// in any file.
unsigned long _kelv_elf_mips_mach(flagword flags);
// Sets architecture mips and the machine of the header flags; the common
// step of the three object hooks.
void _kelv_mips_elf_set_arch_from_flags(kelv *abfd);

kelv_boolean _kelv_mips_elf_section_from_shdr(kelv *abfd, Elf_Internal_Shdr *hdr, const char *name);
void _kelv_mips_elf_symbol_processing(kelv *abfd, asymbol *asym);
kelv_boolean _kelv_mips_elf_new_section_hook(kelv *abfd, asection *sec);
kelv_boolean mips_elf_is_local_label_name(kelv *abfd, const char *name);

// The process-wide sections of the MIPS special symbol indices.
asection *_kelv_mips_elf_acommon_section();
// Takes no file, so a change made to the returned section while working on one file is seen by the
// others too.
asection *_kelv_mips_elf_scommon_section();

// Nearest line of a MIPS ELF file: DWARF 1, DWARF 2, ".mdebug", then the
// generic ELF lookup (elfxx-mips-mdebug.cpp).
bool _kelv_mips_elf_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                      kelv_vma offset, const char **filename_ptr,
                                      const char **functionname_ptr, unsigned int *line_ptr);

// Writing hooks (elfxx-mips-write.cpp) and header flags (elfxx-mips-flags.cpp).
kelv_boolean _kelv_mips_elf_fake_sections(kelv *abfd, Elf_Internal_Shdr *hdr, asection *sec);
kelv_boolean _kelv_mips_elf_section_processing(kelv *abfd, Elf_Internal_Shdr *hdr);
kelv_boolean _kelv_mips_elf_section_from_kelv_section(kelv *abfd, asection *sec, int *retval);
int _kelv_mips_elf_additional_program_headers(kelv *abfd);
kelv_boolean _kelv_mips_elf_modify_segment_map(kelv *abfd);
// The shared back-end data does not name this function. A back end gets it only by setting
// write_section in mips_elf_bed_fields, which is null by default.
kelv_boolean _kelv_mips_elf_write_section(kelv *output_bfd, asection *sec, kelv_byte *contents);
kelv_boolean _kelv_mips_elf_set_section_contents(kelv *abfd, asection *section,
                                                 const void *location, file_ptr offset,
                                                 kelv_size_type count);
// The arguments are not interchangeable: the base machine comes first, then the one that may
// extend it.
bool mips_mach_extends_p(unsigned long base, unsigned long extension);
bool mips_32bit_flags_p(flagword flags);
void mips_set_isa_flags(kelv *abfd);
kelv_boolean _kelv_mips_elf_set_private_flags(kelv *abfd, flagword flags);
kelv_boolean _kelv_mips_elf_merge_private_kelv_data(kelv *ibfd, kelv *obfd);
kelv_boolean _kelv_mips_elf_print_private_kelv_data(kelv *abfd, void *ptr);
void _kelv_mips_elf_final_write_processing(kelv *abfd, kelv_boolean linker);

// The Linux process-status and process-information notes of the three
// ABIs (elfxx-mips-core.cpp): signal, process id, registers, command.
kelv_boolean elf32_mips_grok_prstatus(kelv *abfd, Elf_Internal_Note *note);
kelv_boolean elf_n32_mips_grok_prstatus(kelv *abfd, Elf_Internal_Note *note);
kelv_boolean elf64_mips_grok_prstatus(kelv *abfd, Elf_Internal_Note *note);
// Process status has three readers and process information two, so each back end picks its pair
// through grok_prstatus and grok_psinfo in mips_elf_bed_fields.
kelv_boolean elf32_mips_grok_psinfo(kelv *abfd, Elf_Internal_Note *note);
kelv_boolean elf64_mips_grok_psinfo(kelv *abfd, Elf_Internal_Note *note);

// Linking hooks (elfxx-mips-link-hash.cpp, elfxx-mips-apply.cpp).
kelv_link_hash_table *_kelv_mips_elf_link_hash_table_create(kelv *abfd);
// Frees the table and the entry table of its GOT.
void _kelv_mips_elf_link_hash_table_free(kelv_link_hash_table *hash);
kelv_boolean _kelv_mips_elf_final_link(kelv *abfd, kelv_link_info *info);
// The merge runs from ind into dir, so the destination comes first. This is the default of
// copy_indirect in mips_elf_bed_fields, which makes it the rule for a back end that sets nothing
// there.
void _kelv_mips_elf_copy_indirect_symbol(const elf_backend_data *bed, elf_link_hash_entry *dir,
                                         elf_link_hash_entry *ind);
kelv_boolean _kelv_mips_elf_relocate_section(kelv *output_kelv, kelv_link_info *info,
                                             kelv *input_kelv, asection *input_section,
                                             kelv_byte *contents, Elf_Internal_Rela *relocs,
                                             Elf_Internal_Sym *local_syms,
                                             asection **local_sections);
// The symbol itself is const, but name, flags, section and value are passed by address, so the
// hook can replace what the linker goes on to enter for it.
kelv_boolean _kelv_mips_elf_add_symbol_hook(kelv *abfd, kelv_link_info *info,
                                            const Elf_Internal_Sym *sym, const char **namep,
                                            flagword *flagsp, asection **secp, kelv_vma *valp);
// Here sym is not const: the hook may still edit the output symbol, for example its section index
// or value.
kelv_boolean _kelv_mips_elf_link_output_symbol_hook(kelv *abfd, kelv_link_info *info,
                                                    const char *name, Elf_Internal_Sym *sym,
                                                    asection *input_sec);
// Works with the sweep hook below: both serve the collection of unused sections, which the shared
// back-end data turns on with can_gc_sections.
asection *_kelv_mips_elf_gc_mark_hook(asection *sec, kelv_link_info *info, Elf_Internal_Rela *rel,
                                      elf_link_hash_entry *h, Elf_Internal_Sym *sym);
// JALR relaxation of n32 and 64-bit links (elfxx-mips-relax.cpp).
bool _kelv_mips_relax_section(kelv *abfd, asection *sec, kelv_link_info *info, bool *again);
// Relocation scan and GOT sizing (elfxx-mips-scan.cpp).
kelv_boolean _kelv_mips_elf_check_relocs(kelv *abfd, kelv_link_info *info, asection *sec,
                                         const Elf_Internal_Rela *relocs);
kelv_boolean _kelv_mips_elf_always_size_sections(kelv *output, kelv_link_info *info);
// Dynamic sections (elfxx-mips-dynamic.cpp).
kelv_boolean _kelv_mips_elf_create_dynamic_sections(kelv *abfd, kelv_link_info *info);
kelv_boolean _kelv_mips_elf_adjust_dynamic_symbol(kelv_link_info *info, elf_link_hash_entry *h);
kelv_boolean _kelv_mips_elf_size_dynamic_sections(kelv *output, kelv_link_info *info);
kelv_boolean _kelv_mips_elf_finish_dynamic_symbol(kelv *output, kelv_link_info *info,
                                                  elf_link_hash_entry *h, Elf_Internal_Sym *sym);
kelv_boolean _kelv_mips_elf_finish_dynamic_sections(kelv *output, kelv_link_info *info);
kelv_boolean _kelv_mips_elf_gc_sweep_hook(kelv *abfd, kelv_link_info *info, asection *sec,
                                          const Elf_Internal_Rela *relocs);
kelv_boolean _kelv_mips_elf_ignore_discarded_relocs(asection *sec);
// Makes a symbol local, moving its GOT slot to the local part.
void _kelv_mips_elf_hide_symbol(kelv_link_info *info, elf_link_hash_entry *entry,
                                kelv_boolean force_local);

// What tells the o32, n32 and 64-bit back ends apart; every other slot of
// their back-end data is the same.
struct mips_elf_bed_fields {
  // The fields from here to sign_extend_vma have no default. One left out of an initialiser
  // silently becomes null or false, and the builder below copies it on as it is.
  void (*info_to_howto)(kelv *, arelent *, Elf_Internal_Rela *);
  // Has the same signature as info_to_howto, so the compiler cannot catch the two being swapped.
  // This one is for REL records, whose addend lies in the section contents.
  void (*info_to_howto_rel)(kelv *, arelent *, Elf_Internal_Rela *);
  kelv_boolean (*sym_is_global)(kelv *, asymbol *);
  kelv_boolean (*object_p)(kelv *);
  irix_compat_t (*irix_compat)(kelv *);
  kelv_boolean (*grok_prstatus)(kelv *, Elf_Internal_Note *);
  kelv_boolean (*grok_psinfo)(kelv *, Elf_Internal_Note *);
  // Copied as a pointer, so the table must have static storage. A constexpr back end could not
  // hold its address otherwise.
  const elf_size_info *s;
  // Drives two slots at once, may_use_rela_p and default_use_rela_p, while may_use_rel_p is 1 in
  // either case. True therefore allows both record forms and prefers RELA; false leaves REL alone.
  bool use_rela;  // RELA records allowed and the default
  // Tells whether a 32-bit address is widened by copying bit 31 upwards, so that 0x80000000 stands
  // for 0xffffffff80000000, or by adding zeros.
  bool sign_extend_vma;
  // Writes ".pdr" without its deleted records (n32 and 64-bit only).
  kelv_boolean (*write_section)(kelv *, asection *, kelv_byte *) = nullptr;
  // Merges an indirect symbol into its target (the 64-bit back end keeps
  // the generic rule).
  void (*copy_indirect)(const elf_backend_data *, elf_link_hash_entry *,
                        elf_link_hash_entry *) = _kelv_mips_elf_copy_indirect_symbol;
};

// Builds the whole back-end record at compile time, so each unit can define its data as a constant
// from one short mips_elf_bed_fields. A hook named directly here serves all the back ends; to let
// one differ, the slot has to become a field of f. Designated initialisers must follow the
// declaration order of elf_backend_data, so a new slot goes in at its place in that struct and not
// at the end.
constexpr elf_backend_data _kelv_mips_elf_backend_data(const mips_elf_bed_fields &f) {
  return {
      .arch = kelv_arch_mips,
      .elf_machine_code = EM_MIPS,
      .maxpagesize = 0x1000,
      .elf_info_to_howto = f.info_to_howto,
      .elf_info_to_howto_rel = f.info_to_howto_rel,
      .elf_backend_sym_is_global = f.sym_is_global,
      .elf_backend_object_p = f.object_p,
      .elf_backend_symbol_processing = _kelv_mips_elf_symbol_processing,
      .elf_backend_symbol_table_processing = nullptr,
      .elf_backend_section_processing = _kelv_mips_elf_section_processing,
      .elf_backend_section_from_shdr = _kelv_mips_elf_section_from_shdr,
      .elf_backend_section_flags = nullptr,
      .elf_backend_section_from_phdr = nullptr,
      .elf_backend_fake_sections = _kelv_mips_elf_fake_sections,
      .elf_backend_section_from_kelv_section = _kelv_mips_elf_section_from_kelv_section,
      .elf_add_symbol_hook = _kelv_mips_elf_add_symbol_hook,
      .elf_backend_link_output_symbol_hook = _kelv_mips_elf_link_output_symbol_hook,
      .elf_backend_create_dynamic_sections = _kelv_mips_elf_create_dynamic_sections,
      .check_relocs = _kelv_mips_elf_check_relocs,
      .elf_backend_adjust_dynamic_symbol = _kelv_mips_elf_adjust_dynamic_symbol,
      .elf_backend_always_size_sections = _kelv_mips_elf_always_size_sections,
      .elf_backend_size_dynamic_sections = _kelv_mips_elf_size_dynamic_sections,
      .elf_backend_relocate_section = _kelv_mips_elf_relocate_section,
      .elf_backend_finish_dynamic_symbol = _kelv_mips_elf_finish_dynamic_symbol,
      .elf_backend_finish_dynamic_sections = _kelv_mips_elf_finish_dynamic_sections,
      .elf_backend_final_write_processing = _kelv_mips_elf_final_write_processing,
      .elf_backend_additional_program_headers = _kelv_mips_elf_additional_program_headers,
      .elf_backend_modify_segment_map = _kelv_mips_elf_modify_segment_map,
      .gc_mark_hook = _kelv_mips_elf_gc_mark_hook,
      .gc_sweep_hook = _kelv_mips_elf_gc_sweep_hook,
      .elf_backend_copy_indirect_symbol = f.copy_indirect,
      .elf_backend_hide_symbol = _kelv_mips_elf_hide_symbol,
      .elf_backend_grok_prstatus = f.grok_prstatus,
      .elf_backend_grok_psinfo = f.grok_psinfo,
      .elf_backend_sprintf_vma = _kelv_elf_sprintf_vma,
      .elf_backend_fprintf_vma = _kelv_elf_fprintf_vma,
      .elf_backend_reloc_type_class = _kelv_elf_reloc_type_class,
      .elf_backend_ignore_discarded_relocs = _kelv_mips_elf_ignore_discarded_relocs,
      .elf_backend_write_section = f.write_section,
      .elf_backend_mips_irix_compat = f.irix_compat,
      .elf_backend_kelv_from_remote_memory = _kelv_elf_kelv_from_remote_memory,
      .elf_machine_alt1 = 0,
      .elf_machine_alt2 = 0,
      .s = f.s,
      .got_symbol_offset = 0,
      .got_header_size = 8,
      .plt_header_size = 0,
      .collect = 1,
      .type_change_ok = 1,
      .may_use_rel_p = 1,
      .may_use_rela_p = f.use_rela,
      .default_use_rela_p = f.use_rela,
      .rela_normal = 0,
      .sign_extend_vma = f.sign_extend_vma,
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
}

// A MIPS ELF vector: the ELF vector with the MIPS per-section record, the
// MIPS relocation lookups and relocated contents, the 64-bit relocation
// records and, for o32 files, the MIPS local-label rule.
constexpr kelv_target _kelv_mips_elf_vector(const char *name, kelv_endian order, bool elf64,
                                            bool o32, const elf_backend_data *bed,
                                            const kelv_target *alternative) {
  // Has to come first: it fills every slot with the generic ELF choice, and the assignments below
  // then replace the ones where MIPS differs. A slot not assigned here keeps its generic value.
  kelv_target t = _kelv_elf_vector(name, order, elf64, bed, alternative);
  // The MIPS section record is larger than the generic one by the union u. A record allocated at
  // the generic size would leave u past its end.
  t._new_section_hook = _kelv_mips_elf_new_section_hook;
  t._kelv_find_nearest_line = _kelv_mips_elf_find_nearest_line;
  // Creation and release are replaced as a pair, since the MIPS table owns a GOT entry table that
  // a generic release would not know of.
  t._kelv_link_hash_table_create = _kelv_mips_elf_link_hash_table_create;
  t._kelv_link_hash_table_free = _kelv_mips_elf_link_hash_table_free;
  t._kelv_final_link = _kelv_mips_elf_final_link;
  // Each branch sets one slot and leaves the other inherited: o32 vectors keep the generic
  // relaxation hook, the rest keep the generic local-label rule.
  if (o32) t._kelv_is_local_label_name = mips_elf_is_local_label_name;
  else t._kelv_relax_section = _kelv_mips_relax_section;
  // The o32 flag is tested first, which gives three valid pairs of o32 and elf64: true and false
  // for o32, false and true for 64-bit, both false for n32. Both true must not be passed, as it
  // would join the 32-bit lookup to the 64-bit record readers below.
  t.reloc_type_lookup = o32     ? mips_elf32_reloc_type_lookup
                        : elf64 ? mips_elf64_reloc_type_lookup
                                : mips_elf_n32_reloc_type_lookup;
  t._kelv_get_relocated_section_contents = _kelv_elf_mips_get_relocated_section_contents;
  // Takes the place of the generic function outright, so any generic writing still needed has to
  // be done from within it.
  t._kelv_set_section_contents = _kelv_mips_elf_set_section_contents;
  t._kelv_merge_private_kelv_data = _kelv_mips_elf_merge_private_kelv_data;
  t._kelv_set_private_flags = _kelv_mips_elf_set_private_flags;
  t._kelv_print_private_kelv_data = _kelv_mips_elf_print_private_kelv_data;
  // An n32 vector passes false here although its registers are 64 bits wide, because its files use
  // the 32-bit ELF layout.
  if (elf64) {
    // Reader and writer of the archive symbol map change together, so an archive written through
    // this vector can be read back through it.
    t._kelv_slurp_armap = kelv_elf64_archive_slurp_armap;
    t.write_armap = kelv_elf64_archive_write_armap;
    // A 64-bit MIPS relocation record can carry up to three relocation types, so there may be more
    // canonical relocations than records: 10 records can stand for 30. The bound and the reader
    // must therefore match, or the caller's buffer, sized by the first, could be too small for the
    // second.
    t._get_reloc_upper_bound = mips_elf64_get_reloc_upper_bound;
    t._kelv_canonicalize_reloc = mips_elf64_canonicalize_reloc;
    // The same pairing of bound and reader, for the dynamic relocations.
    t._kelv_get_dynamic_reloc_upper_bound = mips_elf64_get_dynamic_reloc_upper_bound;
    t._kelv_canonicalize_dynamic_reloc = mips_elf64_canonicalize_dynamic_reloc;
  }
  return t;
}

#endif
