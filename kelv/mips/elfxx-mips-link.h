// The MIPS side of an ELF link: the MIPS link hash table and its entries,
// the global offset table records, and the relocation calculation and
// application of a final link.
#ifndef KELV_ELFXX_MIPS_LINK_H
#define KELV_ELFXX_MIPS_LINK_H

#include "debug/ecoff-swap.h"
#include "elflink/elf-link.h"
#include "hashtab.h"
#include "mips/elfxx-mips.h"

// ---------------------------------------------------------------------------
// Link hash table.

struct mips_elf_link_hash_entry {
  elf_link_hash_entry root;
  EXTR esym;  // ifd -2: no input has supplied the record yet
  uint32_t possibly_dynamic_relocs;
  kelv_boolean readonly_reloc;
  kelv_boolean no_fn_stub;
  asection *fn_stub;
  kelv_boolean need_fn_stub;
  asection *call_stub;
  asection *call_fp_stub;
  kelv_boolean forced_local;
};

struct mips_elf_link_hash_table {
  elf_link_hash_table root;
  kelv_size_type procedure_count;
  kelv_size_type compact_rel_size;
  kelv_boolean use_rld_obj_head;
  kelv_vma rld_value;
  kelv_boolean mips16_stubs_seen;
  htab_t got_entries;  // the GOT's entry table, freed with the link table
  htab_t kelv2got;     // a multi-GOT link's GOT of each input, freed with it too
};

inline mips_elf_link_hash_table *mips_elf_hash_table(const kelv_link_info *info) {
  return reinterpret_cast<mips_elf_link_hash_table *>(info->hash);
}

kelv_hash_entry *mips_elf_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                            const char *string);

// Symbol hooks (elfxx-mips-symhooks.cpp; the vector's hooks are declared
// in elfxx-mips.h).
// Drops the MIPS16 stubs nothing needs (a link-table walk).
bool mips_elf_check_mips16_stubs(mips_elf_link_hash_entry *h, void *data);

// ---------------------------------------------------------------------------
// Global offset table.

struct mips_got_entry {
  kelv *akelv;     // none for a value entry
  int32_t symndx;  // -1 for a value or a global entry
  union {
    kelv_vma address;
    kelv_vma addend;
    mips_elf_link_hash_entry *h;
  } d;
  int32_t gotidx;  // byte offset in ".got"; -1 while unassigned
};

struct mips_got_info {
  elf_link_hash_entry *global_gotsym;
  uint32_t global_gotno;
  uint32_t local_gotno;
  uint32_t assigned_gotno;
  htab_t got_entries;
  htab_t kelv2got;
  mips_got_info *next;
};

constexpr kelv_vma MINUS_ONE = ~kelv_vma{0};
constexpr flagword SEC_EXCLUDE_GOT = KELV_SEC_EXCLUDE;

kelv_boolean mips_elf_create_got_section(kelv *abfd, kelv_link_info *info,
                                         kelv_boolean maybe_exclude);
asection *mips_elf_got_section(kelv *abfd, kelv_boolean maybe_excluded);
mips_got_info *mips_elf_got_info(kelv *abfd, asection **sgotp);
asection *mips_elf_rel_dyn_section(kelv *dynobj, kelv_boolean create_p);
kelv_boolean mips_elf_record_global_got_symbol(elf_link_hash_entry *h, kelv *abfd,
                                               kelv_link_info *info, mips_got_info *g);
kelv_boolean mips_elf_record_local_got_symbol(kelv *abfd, long symndx, kelv_vma addend,
                                              mips_got_info *g);
kelv_vma mips_elf_local_got_index(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value);
kelv_vma mips_elf_got_page(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value,
                           kelv_vma *offsetp);
kelv_vma mips_elf_got16_entry(kelv *abfd, kelv *ibfd, kelv_link_info *info, kelv_vma value,
                              kelv_boolean external);
kelv_vma mips_elf_global_got_index(kelv *abfd, kelv *ibfd, elf_link_hash_entry *h);
kelv_vma mips_elf_got_offset_from_index(kelv *dynobj, kelv *output_kelv, kelv *input_kelv,
                                        kelv_vma index);
long mips_elf_get_global_gotsym_index(kelv *abfd);
// Gives every dynamic symbol its final index, the GOT ones last.
kelv_boolean mips_elf_sort_hash_table(kelv_link_info *info, unsigned long max_local);
// The GOT of an input in a multi-GOT link (the master record otherwise),
// and the gp adjustment of its GOT.
mips_got_info *mips_elf_got_for_ikelv(mips_got_info *g, kelv *ibfd);
kelv_vma mips_elf_adjust_gp(kelv *abfd, mips_got_info *g, kelv *ibfd);
// Sizes the one GOT of a link and gives it its contents.
kelv_boolean mips_elf_size_got(kelv *output, kelv_link_info *info, asection *sgot);

// Links that need several GOTs (elfxx-mips-multigot.cpp): the partition
// and layout of ".got", the secondary GOTs' global slots (given out while
// sizing), the GOT of an input when it is not the primary, the primary of
// the ring, the values and run-time relocations of the secondary slots,
// and the release of the per-input records.
kelv_boolean mips_elf_multi_got(kelv *abfd, kelv_link_info *info, mips_got_info *g,
                                asection *got, kelv_vma pages);
kelv_boolean mips_elf_finish_multi_got(kelv *output, kelv_link_info *info);
mips_got_info *mips_elf_multi_got_secondary(mips_got_info *g, kelv *ibfd);
kelv_vma mips_elf_multi_got_global_index(mips_got_info *ig, kelv *ibfd, elf_link_hash_entry *h);
mips_got_info *mips_elf_primary_got(mips_got_info *g);
kelv_boolean mips_elf_multi_got_finish_dynamic_symbol(kelv *output, kelv_link_info *info,
                                                      elf_link_hash_entry *h,
                                                      const Elf_Internal_Sym *sym);
kelv_boolean mips_elf_multi_got_finish_sections(kelv *output, kelv_link_info *info);
void mips_elf_multi_got_free(htab_t kelv2got);
int sort_dynamic_relocs(const void *arg1, const void *arg2);
int sort_dynamic_relocs_64(const void *arg1, const void *arg2);
// The output descriptor of the dynamic relocation sort in progress.
extern kelv *reldyn_sorting_kelv;

// ---------------------------------------------------------------------------
// Relocation calculation and application.

kelv_vma _kelv_mips_elf_sign_extend(kelv_vma value, int bits);
kelv_boolean mips_elf_overflow_p(kelv_vma value, int bits);
kelv_vma mips_elf_high(kelv_vma value);
kelv_vma mips_elf_higher(kelv_vma value);
kelv_vma mips_elf_highest(kelv_vma value);
kelv_boolean mips_elf_stub_section_p(kelv *abfd, asection *section);
kelv_boolean mips_elf_local_relocation_p(kelv *input_kelv, const Elf_Internal_Rela *relocation,
                                         asection **local_sections, kelv_boolean check_forced);
kelv_reloc_status_type mips_elf_calculate_relocation(
    kelv *abfd, kelv *input_kelv, asection *input_section, kelv_link_info *info,
    const Elf_Internal_Rela *relocation, kelv_vma addend, reloc_howto_type *howto,
    Elf_Internal_Sym *local_syms, asection **local_sections, kelv_vma *valuep,
    const char **namep, kelv_boolean *require_jalxp, kelv_boolean save_addend);

// Symbol index and type of a relocation of an input.
unsigned long mips_elf_r_symndx(kelv *abfd, kelv_vma r_info);
inline unsigned int mips_elf_r_type(kelv_vma r_info) { return static_cast<unsigned int>(r_info & 0xff); }

const Elf_Internal_Rela *mips_elf_next_relocation(kelv *abfd, unsigned int r_type,
                                                  const Elf_Internal_Rela *relocation,
                                                  const Elf_Internal_Rela *relend);
kelv_vma mips_elf_obtain_contents(reloc_howto_type *howto, const Elf_Internal_Rela *relocation,
                                  kelv *input_kelv, const kelv_byte *contents);
kelv_boolean mips_elf_perform_relocation(kelv_link_info *info, reloc_howto_type *howto,
                                         const Elf_Internal_Rela *relocation, kelv_vma value,
                                         kelv *input_kelv, asection *input_section,
                                         kelv_byte *contents, kelv_boolean require_jalx);
void mips_elf_allocate_dynamic_relocations(kelv *abfd, unsigned int n);
kelv_boolean mips_elf_create_dynamic_relocation(kelv *output_kelv, kelv_link_info *info,
                                                const Elf_Internal_Rela *rel,
                                                mips_elf_link_hash_entry *h, asection *sec,
                                                kelv_vma symbol, kelv_vma *addendp,
                                                asection *input_section);

// The ELF class of a descriptor (ELFCLASS32 or ELFCLASS64).
inline int mips_elf_class(const kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  return bed != nullptr && bed->s != nullptr ? bed->s->elfclass : ELFCLASS32;
}
// True for n32 and 64-bit inputs.
inline bool mips_elf_new_abi_p(const kelv *abfd) {
  return mips_elf_class(abfd) == ELFCLASS64 || (elf_elfheader(abfd)->e_flags & 0x20) != 0;
}

// A relocatable link's ".MIPS.abiflags": the inputs' records merged into
// MERGED and a section of the output made for it (*SECP, none when no input
// has one).
inline constexpr unsigned int mips_abiflags_size = 24;
bool _kelv_mips_elf_merge_abiflags(kelv *abfd, kelv_link_info *info, asection **secp,
                                   kelv_byte *merged);

#endif
